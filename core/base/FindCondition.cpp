/*
 * Turns the find dialog's fields into one filter text. buildFindCondition() starts with a
 * condition that can stand alone and appends a fragment for each field that restricts the search:
 * contains() for typed texts, equals() for list codes. Blank texts and the codes that stand for
 * all values add nothing.
 */
#include "core/base/FindCondition.h"

#include "platform/grid/Expression.h"
#include "platform/grid/LikePattern.h"

#include <QRegularExpression>

namespace core {

namespace {

bool isNumber(const QString &text)
{
    // An empty text, a sign or a decimal point fails the match, so "-5" sets no bound.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

// A typed "%" or "_" is a character to find, not a wildcard: the pattern
// escapes it (and the escape character) when the text holds one.
QString contains(const char *column, const QString &typed)
{
    const QChar escape(u'!');
    const QString escaped = dw::escapeLike(typed, escape);
    const QString pattern = dw::quote(QLatin1Char('%') + escaped + QLatin1Char('%'));
    // Escaping only adds characters, so an equal length means nothing was escaped. For "a_b" the
    // length grows from 3 to 4, and the pattern %a!_b% needs the escape clause.
    if (escaped.size() == typed.size())
        return QStringLiteral(" and (%1 like %2)").arg(QLatin1String(column), pattern);
    return QStringLiteral(" and (%1 like %2 escape %3)")
        .arg(QLatin1String(column), pattern, dw::quote(QString(escape)));
}

QString equals(const char *column, const QString &code)
{
    return QStringLiteral(" and %1=%2").arg(QLatin1String(column), dw::quote(code));
}

} // namespace

QString buildFindCondition(const FindFields &f)
{
    const QString from = f.em_1.trimmed();
    // Later fragments begin with " and ", so something must precede them: with no start number and
    // 9 as the end, the result is "1=1 and xh<=9". The numbers go in unquoted, which isNumber()
    // permits by admitting digits alone.
    QString c = isNumber(from) ? QStringLiteral("xh>=") + from : QStringLiteral("1=1");

    const QString to = f.em_2.trimmed();
    if (isNumber(to))
        c += QStringLiteral(" and xh<=") + to;
    if (const QString t = f.sle_1.trimmed(); !t.isEmpty())
        c += contains("xm", t);
    // Only the exact all-values code skips the test; an empty code would be compared as an empty
    // text.
    if (f.ddlb_1 != FindFields::allSex)
        c += equals("xbdm", f.ddlb_1);
    if (const QString t = f.sle_3.trimmed(); !t.isEmpty())
        c += contains("sfzh", t);
    if (f.ddlb_3 != FindFields::allBranch)
        c += equals("khh_xh", f.ddlb_3);
    if (const QString t = f.sle_6.trimmed(); !t.isEmpty())
        c += contains("khh", t);
    if (const QString t = f.sle_7.trimmed(); !t.isEmpty())
        c += contains("yhzh", t);
    if (f.ddlb_5 != FindFields::allUnits)
        c += equals("gzdwdm", f.ddlb_5);
    if (f.ddlb_8 != FindFields::allMarks)
        c += equals("cjks", f.ddlb_8);
    if (const QString t = f.sle_2.trimmed(); !t.isEmpty())
        c += contains("jtdh", t);
    if (f.ddlb_10 != FindFields::anyPost)
        c += equals("kpgw1", f.ddlb_10);
    if (f.ddlb_11 != FindFields::anyPost)
        c += equals("kpgw2", f.ddlb_11);
    if (f.ddlb_9 != FindFields::allMarks)
        c += equals("ms", f.ddlb_9);
    if (const QString t = f.sle_5.trimmed(); !t.isEmpty())
        c += contains("bz", t);
    return c;
}

} // namespace core
