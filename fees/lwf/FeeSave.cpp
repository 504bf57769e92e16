#include "fees/lwf/FeeSave.h"

#include "fees/lwf/FeeList.h"

#include "platform/db/ExamLock.h"
#include "platform/grid/Grid.h"

namespace fees::lwf {

namespace {

// A stored standard column equal to a used one, an empty one to an empty
// one: three parameters (empty, amount, empty).
QString sameAs(const QString &column)
{
    return QStringLiteral("(%1 IS NULL AND ? = 1 OR %1 = ? AND ? = 0)").arg(column);
}

void bindSame(db::Params &params, const Amount &a)
{
    const int empty = a ? 0 : 1;
    params << empty << QVariant(qlonglong(a ? a->toInteger() : 0)) << empty;
}

} // namespace

std::optional<UsedStandards> usedStandards(const dw::Grid &standards)
{
    if (!hasBothStandards(standards))
        return std::nullopt;
    UsedStandards u;
    u.feeLabel = standards.item(1, u"lb").toString();
    u.mealLabel = standards.item(2, u"lb").toString();
    u.values = standardsOf(standards);
    return u;
}

FeeGuard standardsUnchanged(const UsedStandards &used)
{
    QString row = QStringLiteral("lb = ?");
    for (int i = 1; i <= Sessions; ++i)
        row += QStringLiteral(" AND ") + sameAs(QStringLiteral("kc%1").arg(i));
    FeeGuard g;
    g.sql = QStringLiteral("SELECT count(*) FROM t_lwfbz WHERE (%1) OR (%1)").arg(row);
    g.params << used.feeLabel;
    for (const Amount &a : used.values.fee)
        bindSame(g.params, a);
    g.params << used.mealLabel;
    for (const Amount &a : used.values.meal)
        bindSame(g.params, a);
    g.expected = 2;
    g.refusal = StandardsChangedText;
    return g;
}

FeeWriteOutcome saveSiteFees(dw::Grid &list, const SiteFeeSave &save)
{
    if (const QString refusal = amountRefusal(list, AmountCheck::Save); !refusal.isEmpty())
        return feeOutcome(FeeWriteResult::Refused, refusal);
    if (const QString refusal = list.sizeRefusal(); !refusal.isEmpty())
        return feeOutcome(FeeWriteResult::Refused, refusal);
    std::vector<FeeGuard> guards{untaxedExam(save.examId)};
    if (save.standards)
        guards.push_back(standardsUnchanged(*save.standards));
    db::Sqlca &sqlca = list.sqlca();
    const int rows = list.modifiedCount();
    // Where it can, the list goes in one round trip.
    int failed = -1;
    switch (quickSave(list, sqlca, int(save.examId), save.site, guards, &failed)) {
    case QuickSave::Saved: {
        FeeWriteOutcome o = feeOutcome(FeeWriteResult::Done);
        o.rows = rows;
        return o;
    }
    case QuickSave::Busy:
        return feeOutcome(FeeWriteResult::Busy);
    case QuickSave::Refused:
        return feeOutcome(FeeWriteResult::Refused, guards[size_t(failed)].refusal);
    case QuickSave::Declined:
        break;
    }
    db::Transaction tx(sqlca);
    if (!tx.ok())
        return feeOutcome(db::isExamBusy(sqlca) ? FeeWriteResult::Busy : FeeWriteResult::Failed);
    if (!db::lockExamSite(sqlca, save.examId, save.site))
        return feeOutcome(db::isExamBusy(sqlca) ? FeeWriteResult::Busy : FeeWriteResult::Failed);
    const auto refused = firstFailedGuard(sqlca, guards);
    if (!refused)
        return feeOutcome(FeeWriteResult::Failed);
    if (!refused->isEmpty())
        return feeOutcome(FeeWriteResult::Refused, *refused);
    guardStates(list);
    if (list.update(true, false) != 1)
        return feeOutcome(FeeWriteResult::Failed, {}, true);
    if (!tx.commit())
        return feeOutcome(FeeWriteResult::Failed);
    list.resetUpdate();
    FeeWriteOutcome o = feeOutcome(FeeWriteResult::Done);
    o.rows = rows;
    return o;
}

} // namespace fees::lwf
