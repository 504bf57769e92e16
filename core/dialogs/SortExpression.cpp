/*
 * Joins the chosen sort keys into one expression; valid() must accept a key before term() uses its
 * column as an index.
 */
#include "core/dialogs/SortExpression.h"

namespace core::dialogs {

namespace {
bool valid(const QList<SortColumn> &columns, SortKey key)
{
    // A key also counts as not chosen when its index is past the end or its column has no name.
    return key.column >= 0 && key.column < columns.size() && !columns[key.column].name.isEmpty();
}

QString term(const QList<SortColumn> &columns, SortKey key)
{
    return columns[key.column].name + (key.ascending ? QStringLiteral(" a") : QStringLiteral(" d"));
}
} // namespace

QString sortExpression(const QList<SortColumn> &columns, SortKey first, SortKey second)
{
    if (!valid(columns, first))
        return {};
    QString expression = term(columns, first);
    // Keys xm ascending and xbdm descending give "xm a,xbdm d"; xm chosen twice gives just the
    // first term.
    if (valid(columns, second) && second.column != first.column)
        expression += u',' + term(columns, second);
    return expression;
}

} // namespace core::dialogs
