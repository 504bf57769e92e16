/*
 * Builds the fee-state tests as SQL and grid expression fragments.
 */
#include "core/FeeStates.h"

namespace core {

QString auditedFeeOf(const QString &table, bool paidToo)
{
    // With table t and paidToo this gives COALESCE(t.lwfsh, '') IN ('2', '3'); a NULL state
    // compares as empty text.
    return QStringLiteral("COALESCE(%1.lwfsh, '') IN ('2'%2)").arg(table, paidToo ? QStringLiteral(", '3'") : QString());
}

QString statelessFeeOf(const QString &table)
{
    return QStringLiteral("COALESCE(%1.lwfsh, '') = ''").arg(table);
}

QString auditedFeeExpression(bool paidToo)
{
    // The brackets keep the "or" together when the caller joins further conditions.
    return paidToo ? QStringLiteral("(lwfsh='2' or lwfsh='3')") : QStringLiteral("lwfsh='2'");
}

} // namespace core
