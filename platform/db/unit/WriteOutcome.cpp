/*
 * Builds the outcomes of refused and failed writes; isExamBusy() alone decides between Busy and
 * Failed.
 */
#include "platform/db/WriteOutcome.h"

#include "platform/db/ExamLock.h"

namespace db {

WriteOutcome rowsDifferOutcome(qint64 asked, qint64 stored)
{
    // The first arg() fills %1 and the second %2: asked 5 and stored 3 reads as 5 expected, 3
    // handled.
    return refusedOutcome(RowsDiffer, QStringLiteral("本次操作应处理%1条记录，数据库实际处理了%2条（可能有记录被其他程序跳过，"
                                                     "或已被其他用户删除），没有保存任何修改，请刷新后重新操作！")
                                          .arg(asked)
                                          .arg(stored));
}

WriteOutcome failureOutcome(const Sqlca &sqlca)
{
    return writeOutcome(isExamBusy(sqlca) ? WriteResult::Busy : WriteResult::Failed);
}

WriteOutcome shownFailureOutcome(const Sqlca &sqlca)
{
    WriteOutcome o = failureOutcome(sqlca);
    o.shown = true;
    return o;
}

} // namespace db
