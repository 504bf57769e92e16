#include "fees/lwf/FeeSave.h"

#include "fees/lwf/FeeList.h"

#include "core/base/ActionUnit.h"
#include "platform/db/ExamLock.h"
#include "platform/db/PgPipeline.h"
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

// The save on PostgreSQL as one unit in one round trip through the
// connection's libpq handle: BEGIN, the bound, the operator's account
// (core::addOperatorGuard), the site's lock, the guards,
// the bound again (what the lock left), the list's changed rows (one
// set-based UPDATE a shape, see dw::Grid::queueUpdate) and COMMIT. Every
// wait takes what is left of the action's one bound, and a wait that runs
// out ends the action with nothing stored. nullopt where the ordinary save
// is to run: SQLite, a transaction open on the connection, changes the
// statements do not carry, or any failure but a wait or a guard (a row
// changed since it was read among them, or the operator's account: the
// ordinary save names it).
// `bound`: the action's bound, counted from the pipeline's making.
std::optional<FeeWriteOutcome> savePipelined(dw::Grid &list, const SiteFeeSave &save,
                                             const std::vector<FeeGuard> &guards, int rows, QDeadlineTimer &bound)
{
    db::Sqlca &sqlca = list.sqlca();
    db::PgPipeline pipeline(sqlca);
    bound = pipeline.deadline();
    if (!pipeline.usable() || list.deletedCount() > 0)
        return std::nullopt;
    guardStates(list);
    pipeline.addBegin();
    pipeline.addBound();
    // The operator's account first, as every action's unit holds it.
    const int operatorTo = 2 + core::addOperatorGuard(pipeline, core::app());
    const int lockTo = operatorTo + db::addExamSiteLock(pipeline, sqlca, save.examId, save.site,
                                                              pipeline.waitLeft(db::examLockWait()));
    // The guards under the lock, each failing unless it holds.
    for (const FeeGuard &g : guards)
        pipeline.add(failingGuardStatement(g), g.params);
    const int guardsTo = lockTo + int(guards.size());
    // A row another client holds waits only what the lock left.
    pipeline.add(sqlca.sql().lockWaitLeft(), {pipeline.waitLeft(db::standingWait())});
    if (!list.queueUpdate(pipeline))
        return std::nullopt; // nothing sent
    pipeline.addCommit();
    if (dw::commitQueued(pipeline, {&list}))
        return core::doneOutcome(rows);
    // Nothing was committed: the transaction the batch opened is ended.
    const int failed = pipeline.failedAt();
    const bool busy = pipeline.busy();
    pipeline.rollback();
    // A wait for the site's lock names the exam as busy; a wait for a row
    // the list writes, the data.
    if (busy)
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
    QDeadlineTimer bound;
    if (auto saved = savePipelined(list, save, guards, rows, bound))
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
    if (list.update(true, false) != 1)
        return db::shownFailureOutcome(sqlca);
    if (!dw::commitChanges(tx, {&list}))
        return feeOutcome(FeeWriteResult::Failed);
    return core::doneOutcome(rows);
}

} // namespace fees::lwf
