/*
 * Turns raw bytes into QString strictly: a text either decodes whole or is refused, with the
 * offset of an offending byte. Pure ASCII takes a shortcut; UTF-8 is checked by a hand-written
 * validator before Qt converts it, and other sets go through one iconv descriptor opened in the
 * constructor and reused for each text. The scan used for that check also gives callers counts for
 * judging whether undeclared bytes are UTF-8 at all. Private-use characters count as failures on
 * the iconv paths.
 */
#include "platform/formats/text/TextDecoding.h"

#include <cerrno>
#include <iconv.h>

namespace formats {

namespace {

// Length of the well-formed UTF-8 sequence at `i` (1 for ASCII), 0 when the
// byte there starts none.
int utf8Length(const unsigned char *p, qsizetype n, qsizetype i)
{
    const unsigned char c = p[i];
    if (c < 0x80)
        return 1;
    int extra;
    unsigned int min;
    unsigned int cp;
    // The lead byte fixes the number of continuation bytes and the smallest code point that needs
    // this length; `min` later exposes overlong forms.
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
        return 0;
    }
    // A sequence cut off by the end of the input is malformed, and this test also keeps the loop
    // below within the buffer.
    if (i + extra >= n)
        return 0;
    for (int k = 1; k <= extra; ++k) {
        const unsigned char d = p[i + k];
        if ((d & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E4 BD A0 goes 0x4, 0x13D, 0x4F60.
        cp = (cp << 6) | (d & 0x3F);
    }
    // Well-shaped bytes can still be invalid: C0 80 gives 0, below its minimum of 0x80, and UTF-16
    // surrogates have no UTF-8 form.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return extra + 1;
}

bool isPrivateUse(const QString &text, qsizetype *at)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // U+E000..U+F8FF, and planes 15 and 16 (high surrogates DB80..DBFF)
        if ((u >= 0xE000 && u <= 0xF8FF) || (u >= 0xDB80 && u <= 0xDBFF)) {
            *at = i;
            return true;
        }
    }
    return false;
}

} // namespace

// Counts well-formed multi-byte sequences and errors over the whole input; ASCII adds to neither,
// since it says nothing about the encoding.
Utf8Scan scanUtf8(QByteArrayView bytes)
{
    Utf8Scan scan;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const int length = utf8Length(p, n, i);
        if (length == 0) {
            if (scan.firstError < 0)
                scan.firstError = i;
            ++scan.errors;
            // Steps one byte only, so a sequence starting right after a bad lead byte is still
            // found. The GBK pair D6 D0 alone therefore counts as two errors.
            ++i;
        } else {
            ++scan.characters;
            scan.threeOrFour += length >= 3 ? 1 : 0;
            i += length;
        }
    }
    return scan;
}

// Same rule as scanUtf8, but stops at the first error because no counts are needed.
bool isUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        if (p[i] < 0x80) { // (most bytes of a sheet: digits and markup)
            ++i;
            continue;
        }
        const int length = utf8Length(p, n, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

Decoder::Decoder(Charset charset) : m_charset(charset)
{
    // UTF-8 needs no descriptor. If iconv_open fails, m_iconv stays unset and non-ASCII GB18030
    // text is refused.
    if (charset == Charset::Gb18030) {
        const iconv_t cd = iconv_open("UTF-16LE", "GB18030");
        if (cd != reinterpret_cast<iconv_t>(-1))
            m_iconv = cd;
    }
}

Decoder::Decoder(const char *iconvName) : m_charset(Charset::Other)
{
    const iconv_t cd = iconv_open("UTF-16LE", iconvName);
    if (cd != reinterpret_cast<iconv_t>(-1))
        m_iconv = cd;
}

std::optional<QString> Decoder::decodeOther(QByteArrayView bytes, qsizetype *badByte)
{
    *badByte = 0;
    if (!m_iconv)
        return std::nullopt;
    const auto cd = static_cast<iconv_t>(m_iconv);
    // Returns the shared descriptor to its initial state, which an earlier text that failed midway
    // may have left changed.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A byte gives at most two UTF-16 units in any of these sets.
    QString out(2 * bytes.size() + 2, Qt::Uninitialized);
    char *src = const_cast<char *>(bytes.data());
    size_t srcLeft = size_t(bytes.size());
    char *dst = reinterpret_cast<char *>(out.data());
    size_t dstLeft = size_t(out.size()) * 2;
    // The call without input flushes a character the converter may still hold back. On failure
    // iconv leaves `src` at the sequence it could not convert, which gives the offset.
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1) || srcLeft != 0 ||
        iconv(cd, nullptr, nullptr, &dst, &dstLeft) == size_t(-1)) {
        *badByte = qsizetype(src - bytes.data());
        return std::nullopt;
    }
    // dstLeft counts bytes, the string UTF-16 units: 4 bytes in make room for 10 units, and 16
    // bytes left over leave 2.
    out.truncate(out.size() - qsizetype(dstLeft / 2));
    // A private-use character is no staff data: bytes the set leaves to
    // each vendor (Big5's user-defined area), or text of another set.
    if (qsizetype at = 0; isPrivateUse(out, &at))
        return std::nullopt;
    return out;
}

Decoder::~Decoder()
{
    if (m_iconv)
        iconv_close(static_cast<iconv_t>(m_iconv));
}

// Reports no position; decode() finds it by calling this again on single sequences.
std::optional<QString> Decoder::decodeGb18030(QByteArrayView bytes)
{
    if (!m_iconv)
        return std::nullopt;
    const auto cd = static_cast<iconv_t>(m_iconv);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Each byte gives at most one UTF-16 unit (a four-byte sequence at most two).
    QString out(bytes.size() + 1, Qt::Uninitialized);
    char *src = const_cast<char *>(bytes.data());
    size_t srcLeft = size_t(bytes.size());
    char *dst = reinterpret_cast<char *>(out.data());
    size_t dstLeft = size_t(out.size()) * 2;
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1) || srcLeft != 0)
        return std::nullopt;
    if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == size_t(-1))
        return std::nullopt;
    out.truncate(out.size() - qsizetype(dstLeft / 2));
    return out;
}

std::optional<QString> Decoder::decode(QByteArrayView bytes, qsizetype *badByte)
{
    // ASCII bytes bypass iconv for every charset, so such text decodes even without a descriptor.
    bool ascii = true;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(bytes);
    if (m_charset == Charset::Other)
        return decodeOther(bytes, badByte);
    if (m_charset == Charset::Utf8) {
        // Checked first because QString::fromUtf8 replaces malformed bytes instead of failing.
        const Utf8Scan scan = scanUtf8(bytes);
        if (scan.errors > 0) {
            *badByte = scan.firstError;
            return std::nullopt;
        }
        return QString::fromUtf8(bytes);
    }
    qsizetype at = 0;
    if (auto text = decodeGb18030(bytes); text && !isPrivateUse(*text, &at))
        return text;
    // Find the first sequence that fails: one, two or four bytes each.
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        qsizetype length = 1;
        if (p[i] >= 0x81 && p[i] <= 0xFE && i + 1 < n)
            length = (p[i + 1] >= 0x30 && p[i + 1] <= 0x39) ? 4 : 2;
        // A sequence cut short at the end is tried with what remains: 81 30 as the last two bytes
        // asks for 4, gets 2, fails and is reported at its first byte.
        length = std::min(length, n - i);
        const auto one = decodeGb18030(bytes.sliced(i, length));
        if (!one || isPrivateUse(*one, &at)) {
            *badByte = i;
            return std::nullopt;
        }
        i += length;
    }
    *badByte = 0; // the pieces decode one by one but not together
    return std::nullopt;
}

QString decodeGuessed(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.sliced(3));
    // UTF-8 is tried first because many UTF-8 texts also decode as GB18030, to wrong characters.
    // Text that fits neither comes back as a null string.
    if (isUtf8(bytes))
        return QString::fromUtf8(bytes);
    qsizetype bad = 0;
    return Decoder(Charset::Gb18030).decode(bytes, &bad).value_or(QString());
}

} // namespace formats
