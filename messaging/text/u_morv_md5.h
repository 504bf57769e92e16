#pragma once
// MD5 digests (RFC 1321) of bytes, texts and files in their text form: the 16
// digest bytes as 32 upper-case hexadecimal digits. The digest comes back
// through `result`; the functions return "" on success and, for a file, the
// reason it could not be digested.
//
//   messaging::u_morv_md5 md5;
//   QString digest;
//   md5.uf_md5string(password, digest); // digest of the UTF-8 bytes, as typed
#include "messaging/text/Number.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace messaging {

class u_morv_md5 {
public:
    // Files above this size are refused (1290 MiB).
    static constexpr qint64 MaxFileSize = 1290LL * 1024 * 1024;

    QString uf_md5string(const QByteArray &bytes, QString &result) const;
    // The digest of the text's UTF-8 bytes, blanks and case as they stand.
    QString uf_md5string(const QString &text, QString &result) const;
    // The digest of a file's whole content, read through one read-only
    // mapping. Refusals: "不能是文件夹!", "文件不存在!", "文件内容不能为空:0",
    // "最大支持:1,352,663,040" (each line but the first two ends in CR LF),
    // "CreateFile:4294967295" when the file cannot be opened for reading and
    // "CreateFileMapping:0" when it cannot be mapped. `result` is then "".
    QString uf_md5file(const QString &fileName, QString &result) const;

    // Writes two upper-case hexadecimal digits per byte into `chars` from its
    // start (longer `chars` keep their tail) and returns their number.
    int hexencode(const QByteArray &bytes, QString &chars) const;
    // As u_morv_fun::decto.
    QString decto(const Number &value, std::optional<quint16> base) const;
};

} // namespace messaging
