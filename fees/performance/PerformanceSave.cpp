/*
 * Locks the exam's site inside a transaction before commitList writes the changed rows; if the
 * transaction or the lock fails, nothing is written.
 */
#include "fees/performance/PerformanceSave.h"

#include "fees/common/FeeWrites.h"
#include "platform/db/ExamLock.h"
#include "platform/grid/Grid.h"

namespace fees {

core::WriteOutcome savePerformance(dw::Grid &list, qint64 examId, const QString &site)
{
    db::Sqlca &sqlca = list.sqlca();
    db::Transaction tx(sqlca);
    if (!tx.ok() || !db::lockExamSite(sqlca, examId, site))
        return core::failureOutcome(sqlca);
    return commitList(list, tx);
}

} // namespace fees
