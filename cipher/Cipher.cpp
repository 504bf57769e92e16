/*
 * Carries QString texts through the C cipher library and back. encipher() turns key and plain text
 * into GBK bytes with toGbk(), hands them to tndes() and returns its hexadecimal text; decipher()
 * gives hexadecimal text to tn_j_m() and reads the resulting bytes with fromGbk(). Both directions
 * share convert(), strict towards GBK and lenient back, over one iconv descriptor per thread and
 * direction.
 */
#include "cipher/Cipher.h"

#include "cipher/tarnel.h"

#include <iconv.h>
#include <cerrno>
#include <memory>

namespace cipher {

namespace {

// One conversion descriptor of a thread, opened once: opening one costs far
// more than converting a short text (an export converts every cell).
class Converter {
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok())
            iconv_close(m_cd);
    }
    // A copy would close the same descriptor a second time.
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    // The descriptor in its initial state.
    iconv_t fresh()
    {
        // Null buffers make iconv reset its state, so a conversion that stopped early leaves
        // nothing behind for the next text.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        return m_cd;
    }

private:
    iconv_t m_cd;
};

std::optional<QByteArray> convert(Converter &converter, const QByteArray &in, bool lenient)
{
    if (!converter.ok())
        return std::nullopt;
    iconv_t cd = converter.fresh();
    QByteArray out;
    // Only a first guess: 17 undecodable bytes start with 50 bytes of room, 16 replacements of 3
    // bytes leave 2, and the buffer doubles before the last one.
    out.resize(in.size() * 2 + 16);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    bool ok = true;
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1))
            continue;
        if (errno == E2BIG) {
            // resize() may move the buffer, so the write position is kept as an offset and dst is
            // rebuilt from it.
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = size_t(out.size() - used);
        } else if (lenient) {
            // One undecodable byte becomes U+FFFD.
            ++src;
            --srcLeft;
            static const char replacement[] = "\xEF\xBF\xBD";
            if (dstLeft < 3) {
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2);
                dst = out.data() + used;
                dstLeft = size_t(out.size() - used);
            }
            memcpy(dst, replacement, 3);
            dst += 3;
            dstLeft -= 3;
        } else {
            ok = false;
            break;
        }
    }
    if (!ok)
        return std::nullopt;
    out.resize(dst - out.data());
    return out;
}

struct Freer {
    void operator()(char *p) const { tn_free(p); }
};
using Block = std::unique_ptr<char, Freer>;

} // namespace

QString builtinKey()
{
    // Five characters, eight bytes in code page 936.
    return QStringLiteral("星衡考kh");
}

std::optional<QByteArray> toGbk(const QString &text)
{
    thread_local Converter toGbk("GBK", "UTF-8");
    return convert(toGbk, text.toUtf8(), false);
}

QString fromGbk(const QByteArray &bytes)
{
    thread_local Converter fromGbk("UTF-8", "GBK");
    auto utf8 = convert(fromGbk, bytes, true);
    return utf8 ? QString::fromUtf8(*utf8) : QString();
}

std::optional<QString> encipher(const QString &key, const QString &plain)
{
    auto k = toGbk(key);
    auto b = toGbk(plain);
    // The library stops at a zero byte, so a text holding one would be cut short. The limit counts
    // GBK bytes: 512 two-byte characters fill it.
    if (!k || !b || b->contains('\0') || b->size() > TARNEL_MAX_PLAIN)
        return std::nullopt;
    Block out(tndes(k->constData(), b->constData()));
    if (!out)
        return std::nullopt;
    return QString::fromLatin1(out.get());
}

std::optional<QString> decipher(const QString &key, const QString &hex)
{
    auto k = toGbk(key);
    if (!k || hex.size() > TARNEL_MAX_HEX)
        return std::nullopt;
    // toLatin1() cannot keep characters above 0xFF, and a zero would end the C string early.
    for (QChar c : hex)
        if (c.unicode() == 0 || c.unicode() > 0xFF)
            return std::nullopt;
    const QByteArray h = hex.toLatin1();
    Block out(tn_j_m(k->constData(), h.constData()));
    if (!out)
        return std::nullopt;
    return fromGbk(QByteArray(out.get()));
}

} // namespace cipher
