#include "core/base/SaveGuards.h"

#include "platform/db/ExamLock.h"
#include "platform/db/Sqlca.h"

namespace core {

SaveGuard lockExamFor(db::Sqlca &sqlca, qint64 ksId)
{
    if (db::lockExam(sqlca, ksId))
        return SaveGuard::Ok;
    return db::isExamBusy(sqlca) ? SaveGuard::Busy : SaveGuard::Failed;
}

SaveGuard lockUnpublishedExam(db::Sqlca &sqlca, qint64 ksId)
{
    if (const SaveGuard locked = lockExamFor(sqlca, ksId); locked != SaveGuard::Ok)
        return locked;
    const auto published = sqlca.scalar(QStringLiteral("SELECT count(*) FROM t_ksry WHERE ks_id = ?"), {ksId});
    if (!published)
        return SaveGuard::Failed;
    return published->toLongLong() > 0 ? SaveGuard::Published : SaveGuard::Ok;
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

void showRefusal(QWidget *parent, const db::Sqlca &sqlca, SaveGuard guard)
{
    if (guard != SaveGuard::Ok)
        showWriteFailure(parent, sqlca, guardOutcome(guard));
}

} // namespace core
