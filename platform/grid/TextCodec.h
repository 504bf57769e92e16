#pragma once
// Text written for the tools of the users' desktops in code page 936 (GBK).
// (Text read from their files is decoded by formats::decodeGuessed.)
#include <QByteArray>
#include <QString>

namespace dw {

// GBK bytes; a character without a GBK form becomes "?".
QByteArray encodeGbk(const QString &text);

} // namespace dw
