#include "platform/report/Fonts.h"

#include <QFontDatabase>
#include <QRawFont>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace rpt {

namespace {

bool isSerifFace(const QString &face)
{
    static const QStringList serif{QStringLiteral("宋体"), QStringLiteral("新宋体"), QStringLiteral("SimSun"),
                                   QStringLiteral("NSimSun"), QStringLiteral("仿宋"), QStringLiteral("FangSong"),
                                   QStringLiteral("楷体"), QStringLiteral("KaiTi"), QStringLiteral("Times New Roman")};
    return serif.contains(face, Qt::CaseInsensitive);
}

} // namespace

const QStringList &extensionFamilies()
{
    // The first ideograph of each extension beyond the basic plane: B, C, D,
    // E, F, G. A family that draws any of them is taken, the more it draws
    // the earlier.
    static const QStringList families = [] {
        static const char32_t firsts[] = {0x20000, 0x2A700, 0x2B740, 0x2B820, 0x2CEB0, 0x30000};
        std::vector<std::pair<int, QString>> found;
        for (const QString &family : QFontDatabase::families()) {
            if (QFontDatabase::isPrivateFamily(family))
                continue;
            const QRawFont raw = QRawFont::fromFont(QFont(family));
            if (!raw.isValid() || raw.familyName().compare(family, Qt::CaseInsensitive) != 0)
                continue; // a family that stands for another one
            int n = 0;
            for (const char32_t c : firsts)
                n += raw.supportsCharacter(uint(c)) ? 1 : 0;
            if (n > 0)
                found.emplace_back(n, family);
        }
        std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QStringList out;
        for (const auto &f : found)
            out << f.second;
        return out;
    }();
    return families;
}

QFont toQFont(const Font &f)
{
    const QString cjk = isSerifFace(f.face) ? QStringLiteral("Noto Serif CJK SC") : QStringLiteral("Noto Sans CJK SC");
    QFont q;
    // The face itself where it is installed, otherwise the CJK face for everything.
    static QStringList installed = QFontDatabase::families();
    QStringList families{cjk};
    if (installed.contains(f.face, Qt::CaseInsensitive))
        families.prepend(f.face);
    q.setFamilies(families + extensionFamilies());
    q.setPointSizeF(f.points > 0 ? f.points : 12);
    q.setWeight(f.weight >= 600 ? QFont::Bold : QFont::Normal);
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    q.setKerning(false);
    q.setStyleStrategy(QFont::PreferNoShaping);
    q.setHintingPreference(QFont::PreferNoHinting);
    return q;
}

} // namespace rpt
