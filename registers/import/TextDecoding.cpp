/*
 * Checks bytes for well-formed UTF-8 and turns bytes of a stated character set into text; decode()
 * does not call isUtf8(), so the caller settles the charset first.
 */
#include "registers/import/TextDecoding.h"

#include "cipher/Cipher.h"

namespace registers::import {

bool isUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        unsigned int min;
        unsigned int cp;
        // The lead byte fixes how many continuation bytes follow, and min is the smallest code
        // point that needs that length.
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
            cp = c & 0x07;
        } else {
            return false;
        }
        // i + extra indexes the character's last byte, so a sequence cut short fails before p is
        // read past the end.
        if (i + extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char d = p[i + k];
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms fail here: C0 80 yields cp 0, below min 0x80.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

QString decode(QByteArrayView bytes, Charset charset)
{
    if (charset == Charset::Utf8)
        return QString::fromUtf8(bytes);
    // ASCII bytes mean the same in GBK, so such text skips the copy and conversion.
    bool ascii = true;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(bytes);
    return cipher::fromGbk(bytes.toByteArray());
}

} // namespace registers::import
