/*
 * Runs a grid's save as one unit: locks and checks, the grid's write, the caller's further writes,
 * the commit. Guards report a SaveGuard, which guardOutcome() turns into the WriteOutcome a save
 * returns; the first outcome other than Done ends the save before the commit, and leaving the
 * scope rolls the unit back.
 */
#include "core/base/SaveGuards.h"

#include "core/base/ActionUnit.h"
#include "platform/db/ExamLock.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"
#include "platform/grid/Grid.h"

namespace core {

ExamGuarded lockExamFor(db::Transaction &tx, qint64 ksId)
{
    if (auto held = db::lockExam(tx, ksId))
        return {SaveGuard::Ok, std::move(held)};
    // Asked straight after the failed lock, while the connection still holds that error.
    return {db::isExamBusy(tx.sqlca()) ? SaveGuard::Busy : SaveGuard::Failed, std::nullopt};
}

ExamGuarded lockUnpublishedExam(db::Transaction &tx, qint64 ksId)
{
    // The lock comes before the count: counted first, the exam could be published between the
    // check and the write.
    ExamGuarded locked = lockExamFor(tx, ksId);
    if (locked.guard != SaveGuard::Ok)
        return locked;
    db::Sqlca &sqlca = tx.sqlca();
    const auto published = sqlca.scalar(QStringLiteral("SELECT count(*) FROM t_ksry WHERE ks_id = ?"), {ksId});
    // No value means the query failed, which must not pass for a count of 0. A count of 0 lets the
    // save go on; 1 or more is Published.
    if (!published)
        return {SaveGuard::Failed, std::nullopt};
    if (published->toLongLong() > 0)
        return {SaveGuard::Published, std::nullopt};
    return locked;
}

WriteOutcome guardOutcome(SaveGuard guard)
{
    switch (guard) {
    case SaveGuard::Ok:
        return writeOutcome(WriteResult::Done);
    case SaveGuard::Busy:
        return writeOutcome(WriteResult::Busy);
    case SaveGuard::Published:
        return writeOutcome(WriteResult::Refused, PublishedMeanwhile);
    case SaveGuard::Failed:
        break;
    }
    return writeOutcome(WriteResult::Failed);
}

WriteOutcome saveGrid(dw::Grid &grid, const std::function<WriteOutcome(db::Transaction &)> &underLock,
                      const std::function<WriteOutcome(db::Transaction &)> &written)
{
    db::Sqlca &sqlca = grid.sqlca();
    // Declared before `tx` and so destroyed after it, as locals go in reverse order. That puts the
    // grid's message after the unit's end, when no lock is held while the user reads it.
    const dw::KeptShown told({&grid}); // the grid's error, once the unit has ended
    ActionUnit tx(sqlca);
    if (!tx.ok())
        return tx.stop();
    if (underLock) {
        if (const WriteOutcome stop = underLock(tx); stop.result != WriteResult::Done)
            return stop;
    }
    if (grid.update(tx, true, false) != 1)
        return db::shownFailureOutcome(sqlca); // the grid shows it after the unit
    if (written) {
        if (const WriteOutcome stop = written(tx); stop.result != WriteResult::Done)
            return stop;
    }
    // The change marks go only with a commit that held, so a failure here or earlier leaves the
    // same changes to be saved again.
    if (!dw::commitChanges(tx, {&grid}))
        return failureOutcome(sqlca);
    return writeOutcome(WriteResult::Done);
}

WriteOutcome saveExamGrid(dw::Grid &grid, qint64 ksId, ExamGuard guard, const ExamReread &reread)
{
    return saveGrid(grid, [&](db::Transaction &tx) {
        const ExamGuarded had = guard == ExamGuard::Unpublished ? lockUnpublishedExam(tx, ksId) : lockExamFor(tx, ksId);
        // `held` is filled only with Ok, so this test must come before it is dereferenced for
        // `reread`.
        if (had.guard != SaveGuard::Ok)
            return guardOutcome(had.guard);
        return reread ? reread(tx, *had.held) : writeOutcome(WriteResult::Done);
    });
}

void showRefusal(QWidget *parent, const db::Sqlca &sqlca, SaveGuard guard)
{
    if (guard != SaveGuard::Ok)
        showWriteFailure(parent, sqlca, guardOutcome(guard));
}

} // namespace core
