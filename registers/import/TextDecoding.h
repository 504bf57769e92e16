#pragma once
// Character sets of import files: UTF-8 (with or without a byte-order mark)
// or, for files written by older programs, code page 936 (GBK).
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace registers::import {

// True when the bytes are well-formed UTF-8.
bool isUtf8(QByteArrayView bytes);

enum class Charset { Utf8, Gbk };

// Text of the bytes in the given character set.
QString decode(QByteArrayView bytes, Charset charset);

} // namespace registers::import
