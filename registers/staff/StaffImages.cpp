#include "registers/staff/StaffImages.h"

#include "platform/db/BlobReader.h"
#include "platform/db/Sqlca.h"

#include <QFile>
#include <QFileInfo>

namespace registers {

QString imageColumn(ImageKind kind)
{
    switch (kind) {
    case ImageKind::Photo:
        return QStringLiteral("zp_data");
    case ImageKind::IdFront:
        return QStringLiteral("sfz_z");
    case ImageKind::IdBack:
        return QStringLiteral("sfz_f");
    }
    return {};
}

ImageFile readImageFile(const QString &path)
{
    ImageFile result;
    const qint64 length = QFileInfo(path).size();
    if (length > MaxImageBytes) {
        result.status = ImageFile::TooLarge;
        return result;
    }
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        result.status = ImageFile::OpenFailed;
        return result;
    }
    // Read the length taken above, chunk by chunk; a file that ends early (it
    // was shortened meanwhile) or grew past the limit is not stored.
    QByteArray bytes;
    bytes.reserve(length);
    while (bytes.size() < length) {
        const QByteArray chunk = file.read(std::min<qint64>(64 * 1024, length - bytes.size()));
        if (chunk.isEmpty()) {
            result.status = ImageFile::ReadFailed;
            return result;
        }
        bytes += chunk;
    }
    result.status = ImageFile::Ok;
    result.bytes = std::move(bytes);
    return result;
}

db::WriteOutcome storeImage(db::Sqlca &sqlca, const core::AppState &app, const ShownPerson &person, ImageKind kind,
                            const QByteArray &bytes)
{
    // The column name comes from the fixed list of imageColumn().
    const QString sql = QStringLiteral("UPDATE t_gzry SET %1 = ? WHERE xh = ?").arg(imageColumn(kind));
    // A zero-length QByteArray must stay a (non-NULL) empty blob.
    const QVariant value = bytes.isNull() ? QVariant(QByteArray("", 0)) : QVariant(bytes);
    return writeShownPerson(sqlca, app, person, sql, {value}, ImageNotStored);
}

QByteArray loadImage(db::Sqlca &sqlca, qint64 xh, ImageKind kind)
{
    QByteArray bytes;
    db::readBlobs(sqlca, QStringLiteral("t_gzry"), QStringLiteral("xh"), imageColumn(kind), {xh},
                  [&](qint64, QByteArrayView stored) {
                      bytes = stored.toByteArray();
                      return true;
                  });
    return bytes;
}

} // namespace registers
