#include "fees/lwf/FeeSave.h"

#include "fees/lwf/FeeList.h"

#include "core/base/ActionUnit.h"
#include "platform/db/ExamLock.h"
#include "platform/db/UnitBatch.h"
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

// The save in one round trip where the unit's statements go in batches
// (PostgreSQL): the unit's BEGIN, the operator's account
// (core::addOperatorGuard), the site's lock, the guards, the bound again
// (what the lock left), the list's changed rows (one set-based UPDATE a
// shape, see dw::Grid::queueUpdate) and the unit's COMMIT. Every wait
// takes what is left of the action's one bound, and a wait that runs out
// ends the action with nothing stored. nullopt where the ordinary save is
// to run: statements that go one by one (SQLite), changes the statements
// do not carry, or any failure but a wait or a guard (a row changed since
// it was read among them, or the operator's account: the ordinary save
// names it).
std::optional<FeeWriteOutcome> saveBatched(dw::Grid &list, const SiteFeeSave &save, const std::vector<FeeGuard> &guards,
                                           int rows)
{
    db::Sqlca &sqlca = list.sqlca();
    if (list.deletedCount() > 0)
        return std::nullopt;
    guardStates(list);
    std::vector<db::AheadStatement> changes;
    if (!list.queueUpdate(changes))
        return std::nullopt; // nothing sent
    core::ActionUnit tx(sqlca, core::ActionNotStored, core::OperatorRead::WithTheFirstBatch);
    db::UnitBatch batch(tx);
    if (!tx.ok() || !batch.batched())
        return std::nullopt;
    // The operator's account first, as every action's unit holds it.
    std::vector<db::AheadStatement> account;
    const int operatorTo = core::addOperatorGuard(account, core::app());
    batch.add(account);
    const int lockTo = operatorTo + db::addExamSiteLock(batch, tx, save.examId, save.site);
    // The guards under the lock, each failing unless it holds.
    for (const FeeGuard &g : guards)
        batch.add(failingGuardStatement(g), g.params);
    const int guardsTo = lockTo + int(guards.size());
    // A row another client holds waits only what the lock left.
    batch.add(sqlca.sql().lockWaitLeft(), {sqlca.waitLeft(db::standingWait())});
    batch.add(changes);
    if (dw::commitQueued([&] { return batch.commit(); }, {&list}))
        return core::doneOutcome(rows);
    // Nothing was committed, and the unit is over.
    const int failed = batch.failedAt();
    // A wait for the site's lock names the exam as busy; a wait for a row
    // the list writes, the data.
    if (sqlca.isBusy())
        return feeOutcome(FeeWriteResult::Busy, failed >= guardsTo ? db::Sqlca::BusyText : QString());
    // (A failure at the operator's account: the ordinary save says why.)
    if (failed >= lockTo && failed < guardsTo)
        return feeOutcome(FeeWriteResult::Refused, guards[size_t(failed - lockTo)].refusal);
    return std::nullopt;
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
    u.unsaved = u.values != standardsOf(standards, true);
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
    g.refusal = used.unsaved ? UnsavedStandardsText : StandardsChangedText;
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
    // Where it can, the list goes in one round trip; else (or after a try
    // that failed on a changed row, which this save then names) the
    // ordinary save waits what is left of the same bound.
    const QDeadlineTimer bound(std::max(1, db::standingWait()));
    if (auto saved = saveBatched(list, save, guards, rows))
        return *saved;
    const dw::KeptShown told({&list}); // the list's error, once the unit has ended
    core::ActionUnit tx(sqlca, bound);
    if (tx.operatorStopped())
        return tx.stop();
    if (!tx.ok())
        return feeOutcome(db::isExamBusy(sqlca) ? FeeWriteResult::Busy : FeeWriteResult::Failed);
    if (!db::lockExamSite(tx, save.examId, save.site))
        return feeOutcome(db::isExamBusy(sqlca) ? FeeWriteResult::Busy : FeeWriteResult::Failed);
    const auto refused = firstFailedGuard(sqlca, guards);
    if (!refused)
        return feeOutcome(FeeWriteResult::Failed);
    if (!refused->isEmpty())
        return feeOutcome(FeeWriteResult::Refused, *refused);
    guardStates(list);
    if (list.update(tx, true, false) != 1)
        return db::shownFailureOutcome(sqlca);
    if (!dw::commitChanges(tx, {&list}))
        return feeOutcome(FeeWriteResult::Failed);
    return core::doneOutcome(rows);
}

} // namespace fees::lwf
