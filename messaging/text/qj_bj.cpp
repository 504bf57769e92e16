/*
 * Replaces characters by way of a hash built from two parallel strings: the character at position
 * i of arr1 becomes the one at position i of arr2. The strings and the hash are function-local
 * statics, built on the first call and only read after that.
 */
#include "messaging/text/qj_bj.h"

#include <QHash>

namespace messaging {

namespace {

// The characters replaced (arr1) and their replacements (arr2), by position.
const QString &arr1()
{
    static const QString s = [] {
        QString t;
        for (char16_t c = 0xFF10; c <= 0xFF19; ++c)
            t += QChar(c);
        for (char16_t c = 0xFF21; c <= 0xFF3A; ++c)
            t += QChar(c);
        for (char16_t c = 0xFF41; c <= 0xFF5A; ++c)
            t += QChar(c);
        t += QStringView(u"（）〔〕【】〖〗｛｝《》％＋—－～：。、，；？！…｜“”〃\u3000");
        return t;
    }();
    return s;
}

const QString &arr2()
{
    static const QString s = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "()[][][]{}<>%+---:.,,;?!-|\"\"\" ");
    return s;
}

const QHash<char16_t, char16_t> &table()
{
    static const QHash<char16_t, char16_t> t = [] {
        QHash<char16_t, char16_t> h;
        // 62 digits and letters and 30 marks make 92. A mark added to one string needs its partner
        // at the same position in the other, or the pairs behind it shift.
        Q_ASSERT(arr1().size() == 92 && arr2().size() == 92);
        for (qsizetype i = 0; i < arr1().size(); ++i)
            h.insert(arr1()[i].unicode(), arr2()[i].unicode());
        return h;
    }();
    return t;
}

} // namespace

QString qj_bj(const QString &text)
{
    if (text.isNull())
        return QStringLiteral("");
    QString out = text;
    const auto &t = table();
    // One code unit replaces one code unit, so the length never changes.
    for (QChar &c : out) {
        const auto it = t.constFind(c.unicode());
        if (it != t.constEnd())
            c = QChar(*it);
    }
    return out;
}

} // namespace messaging
