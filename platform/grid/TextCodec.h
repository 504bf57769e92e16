#pragma once
// Text of files that users exchange: UTF-8 (with or without a byte-order
// mark) or code page 936 (GBK), as the tools of the users' desktops write them.
#include <QByteArray>
#include <QString>

namespace dw {

// UTF-8 when the bytes start with its mark or are valid UTF-8, else GBK.
QString decodeText(const QByteArray &bytes);
// GBK bytes; a character without a GBK form becomes "?".
QByteArray encodeGbk(const QString &text);

} // namespace dw
