/*
 * Tries the whole text first and falls back to single characters when that fails.
 */
#include "platform/grid/TextCodec.h"

#include "cipher/Cipher.h"

namespace dw {

QByteArray encodeGbk(const QString &text)
{
    if (auto all = cipher::toGbk(text))
        return *all;
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair stays together, so it becomes one "?" and not two.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        auto one = cipher::toGbk(text.mid(i, n));
        out += one ? *one : QByteArray("?");
        i += n - 1;
    }
    return out;
}

} // namespace dw
