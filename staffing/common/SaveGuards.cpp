/*
 * Guards a save by taking the exam's lock first and checking for publication under it. Ok leaves
 * the transaction open with the lock taken, so the caller goes on to write and ends it; other
 * results have already rolled back, and showRefusal then tells the user why.
 */
#include "staffing/common/SaveGuards.h"

#include "core/AppState.h"
#include "platform/MessageService.h"
#include "platform/db/ExamLock.h"
#include "platform/db/Sqlca.h"

namespace staffing {

SaveGuard lockExamFor(db::Sqlca &sqlca, qint64 ksId)
{
    if (db::lockExam(sqlca, ksId))
        return SaveGuard::Ok;
    // Busy or failed is decided before the rollback, straight from what the failed lock left in
    // sqlca.
    const bool busy = db::isExamBusy(sqlca);
    sqlca.rollback();
    return busy ? SaveGuard::Busy : SaveGuard::Failed;
}

SaveGuard lockUnpublishedExam(db::Sqlca &sqlca, qint64 ksId)
{
    if (const SaveGuard locked = lockExamFor(sqlca, ksId); locked != SaveGuard::Ok)
        return locked;
    // Counting before the lock would leave a gap in which another client holding it could publish.
    // One row in t_ksry is enough to count as published.
    const auto published = sqlca.scalar(QStringLiteral("SELECT count(*) FROM t_ksry WHERE ks_id = ?"), {ksId});
    if (!published) {
        sqlca.rollback();
        return SaveGuard::Failed;
    }
    if (published->toLongLong() > 0) {
        sqlca.rollback();
        return SaveGuard::Published;
    }
    return SaveGuard::Ok;
}

void showRefusal(QWidget *parent, const db::Sqlca &sqlca, SaveGuard guard)
{
    switch (guard) {
    case SaveGuard::Ok:
        return;
    case SaveGuard::Busy:
        platform::messageBox(core::app().sys_ts, db::busyText(sqlca), platform::Icon::StopSign, platform::Buttons::Ok, 1,
                             parent);
        return;
    case SaveGuard::Published:
        platform::messageBox(core::app().sys_ts, PublishedMeanwhile, platform::Icon::StopSign, platform::Buttons::Ok,
                             1, parent);
        return;
    case SaveGuard::Failed:
        sqlca.showError(parent);
        return;
    }
}

} // namespace staffing
