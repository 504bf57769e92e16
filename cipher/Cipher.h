#pragma once
// C++ side of the settings cipher: texts go in and come out as QString,
// crossing the library as code page 936 bytes.
#include <QByteArray>
#include <QString>
#include <optional>

namespace cipher {

// The built-in key text; the settings store may name another (value "sys_mm").
QString builtinKey();

// Code page 936 (GBK) bytes of a text; nullopt when a character has no GBK form.
std::optional<QByteArray> toGbk(const QString &text);
// Text of code page 936 bytes; undecodable bytes become U+FFFD.
QString fromGbk(const QByteArray &bytes);

// Upper-case hexadecimal DES text of `plain`; nullopt when the text has no GBK
// form or is longer than 1024 bytes.
std::optional<QString> encipher(const QString &key, const QString &plain);
// The text of a hexadecimal DES text; nullopt when it is longer than 2048
// characters or holds a character outside Latin-1.
std::optional<QString> decipher(const QString &key, const QString &hex);

} // namespace cipher
