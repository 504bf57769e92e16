#include "platform/report/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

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

QFont toQFont(const Font &f)
{
    const QString cjk = isSerifFace(f.face) ? QStringLiteral("Noto Serif CJK SC") : QStringLiteral("Noto Sans CJK SC");
    QFont q;
    // The face itself where it is installed, otherwise the CJK face for everything.
    static QStringList installed = QFontDatabase::families();
    if (installed.contains(f.face, Qt::CaseInsensitive))
        q.setFamilies({f.face, cjk});
    else
        q.setFamilies({cjk});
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
