#pragma once
// The three images of a person (registration photo, ID card front and back):
// files chosen by the user are stored unchanged as blobs of t_gzry, up to
// 3 MiB each.
#include "registers/staff/StaffActions.h"

#include <QByteArray>
#include <QString>

namespace db {
class Sqlca;
}

namespace registers {

inline constexpr qint64 MaxImageBytes = 3145728;

enum class ImageKind { Photo, IdFront, IdBack };

// The blob column of a kind: zp_data, sfz_z, sfz_f.
QString imageColumn(ImageKind kind);

struct ImageFile {
    enum Status {
        Ok,
        TooLarge,   // longer than MaxImageBytes
        OpenFailed, // cannot be opened (locked, removed)
        ReadFailed, // the reading ended early or failed
    } status = OpenFailed;
    QByteArray bytes;
};

// Checks the length and reads the whole file. A file whose length cannot be
// taken passes the length test and fails at the open.
ImageFile readImageFile(const QString &path);

// Stores the bytes as the shown person's image of that kind and commits
// (writeShownPerson(): the operator and the person read again under the
// unit); on a failure or a refusal rolls back and stores nothing.
db::WriteOutcome storeImage(db::Sqlca &sqlca, const core::AppState &app, const ShownPerson &person, ImageKind kind,
                            const QByteArray &bytes);

// The stored image; empty when it is NULL, holds no bytes, or the person is
// not found.
QByteArray loadImage(db::Sqlca &sqlca, qint64 xh, ImageKind kind);

// Messages of the upload.
inline const QString ChoosePersonFirst = QStringLiteral("请先选择需要上传照片的人员!");
inline const QString OpenFileError = QStringLiteral("打开文件错误!");
inline const QString ImageTooLarge = QStringLiteral("选择的照片文件大小不能超过3M!");
inline const QString ReadFileError = QStringLiteral("读取照片文件错误，照片没有保存!");
inline const QString ImageNotStored = QStringLiteral("照片没有保存");

} // namespace registers
