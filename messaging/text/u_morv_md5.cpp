/*
 * Computes MD5 digests and writes them as hexadecimal text. Byte arrays, texts and mapped files
 * all end in digestText, which hashes the bytes and has hexencode write the digits, with
 * u_morv_fun converting each byte. The return value carries the status and `result` the digest.
 */
#include "messaging/text/u_morv_md5.h"

#include "messaging/text/u_morv_fun.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace messaging {

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString digestText(QByteArrayView bytes, const u_morv_md5 &md5)
{
    QString chars;
    md5.hexencode(QCryptographicHash::hash(bytes, QCryptographicHash::Md5), chars);
    return chars;
}

} // namespace

QString u_morv_md5::uf_md5string(const QByteArray &bytes, QString &result) const
{
    result = digestText(bytes, *this);
    return {};
}

QString u_morv_md5::uf_md5string(const QString &text, QString &result) const
{
    return uf_md5string(text.toUtf8(), result);
}

QString u_morv_md5::uf_md5file(const QString &fileName, QString &result) const
{
    // Cleared first, so that a refusal does not leave an earlier digest behind.
    result.clear();
    const QFileInfo info(fileName);
    // Comes before the existence test, which a folder would pass.
    if (info.isDir())
        return QStringLiteral("不能是文件夹!");
    if (!info.exists())
        return QStringLiteral("文件不存在!");
    const qint64 size = info.size();
    if (size < 0)
        return QStringLiteral("FileLength:4294967295") + CrLf;
    if (size == 0)
        return QStringLiteral("文件内容不能为空:0") + CrLf;
    if (size > MaxFileSize) {
        QString limit = QString::number(MaxFileSize);
        // Works from the right so that the positions still to come stay valid: 1352663040 has ten
        // digits and gets its commas at 7, 4 and 1.
        for (qsizetype i = limit.size() - 3; i > 0; i -= 3)
            limit.insert(i, u',');
        return QStringLiteral("最大支持:") + limit + CrLf;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("CreateFile:4294967295") + CrLf;
    uchar *view = file.map(0, size);
    if (!view)
        return QStringLiteral("CreateFileMapping:0") + CrLf;
    // The digest must be finished before unmap, which invalidates the view.
    const QString digest = digestText(QByteArrayView(view, size), *this);
    file.unmap(view);
    file.close();
    result = digest;
    return {};
}

int u_morv_md5::hexencode(const QByteArray &bytes, QString &chars) const
{
    const int n = int(bytes.size());
    if (chars.size() < 2 * n)
        chars.resize(2 * n);
    for (int i = 0; i < n; ++i) {
        const int b = uchar(bytes[i]);
        QString d = decto(Number::whole(b), 16);
        // Below 16 decto gives one digit, and d[1] is read next: 10 becomes "0A".
        if (b < 16)
            d.prepend(u'0');
        chars[2 * i] = d[0];
        chars[2 * i + 1] = d[1];
    }
    return 2 * n;
}

QString u_morv_md5::decto(const Number &value, std::optional<quint16> base) const
{
    return u_morv_fun().decto(value, base);
}

} // namespace messaging
