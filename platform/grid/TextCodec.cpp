#include "platform/grid/TextCodec.h"

#include "cipher/Cipher.h"

#include <QStringDecoder>

namespace dw {

QString decodeText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return cipher::fromGbk(bytes);
}

QByteArray encodeGbk(const QString &text)
{
    if (auto all = cipher::toGbk(text))
        return *all;
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        auto one = cipher::toGbk(text.mid(i, n));
        out += one ? *one : QByteArray("?");
        i += n - 1;
    }
    return out;
}

} // namespace dw
