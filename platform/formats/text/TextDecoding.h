#pragma once
// Character sets of import files: UTF-8 (with or without a byte-order mark)
// or, for files written by older programs, GB18030 (the superset of code
// page 936, GBK). Decoding is strict: a byte sequence that is no character of
// the set is an error with its place, never a replacement character.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <optional>

namespace formats {

// A look at bytes as UTF-8: how many characters beyond ASCII are well-formed,
// how many bytes are not, and where the first of those lies (-1: none).
struct Utf8Scan {
    qint64 characters = 0;
    qint64 errors = 0;
    qsizetype firstError = -1;
    qint64 threeOrFour = 0; // characters of three or four bytes (Chinese among them)
};
Utf8Scan scanUtf8(QByteArrayView bytes);

// True when the bytes are well-formed UTF-8.
bool isUtf8(QByteArrayView bytes);

// Bytes that are not well-formed UTF-8 but hold more well-formed characters
// beyond ASCII than bad bytes are a UTF-8 text that was damaged (cut inside a
// character, a stray byte), not text of another character set: text of
// another set reads as UTF-8 only now and then, by chance.
inline bool isDamagedUtf8(const Utf8Scan &scan)
{
    return scan.errors > 0 && scan.characters > scan.errors;
}

// Other: a character set iconv knows by name (a dBase table's declared code
// page: Big5, Shift-JIS, a Windows code page).
enum class Charset { Utf8, Gb18030, Other };

// Decodes bytes of one character set, one piece (a line, a field) at a time.
class Decoder {
public:
    explicit Decoder(Charset charset);
    // A character set by its iconv name; valid() is false when iconv does
    // not know it.
    explicit Decoder(const char *iconvName);
    bool valid() const { return m_charset == Charset::Utf8 || m_iconv; }
    ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    Charset charset() const { return m_charset; }
    // The text of the bytes; nullopt when a byte sequence is no character of
    // the set, or (GB18030) stands for a character of the private use area,
    // which no staff data holds and which text of another set (Big5, UTF-8
    // read as GB18030) decodes to. `badByte` gets the offset of the first
    // such byte.
    std::optional<QString> decode(QByteArrayView bytes, qsizetype *badByte);

private:
    std::optional<QString> decodeGb18030(QByteArrayView bytes);
    std::optional<QString> decodeOther(QByteArrayView bytes, qsizetype *badByte);
    Charset m_charset;
    void *m_iconv = nullptr; // iconv_t for GB18030
};

// The text of bytes whose character set nothing states, as the tools of the
// users' desktops write them: UTF-8 after its byte-order mark (a damaged
// character there becomes U+FFFD), UTF-8 when the bytes are, else GB18030
// (the superset of GBK) decoded strictly; empty when they are neither.
QString decodeGuessed(QByteArrayView bytes);

} // namespace formats
