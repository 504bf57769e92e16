#include "platform/db/ExamLock.h"

#include "platform/db/Sqlca.h"

namespace db {

namespace {

// The lock's statements as one unit (no savepoint around each of them); a
// lock not had leaves the transaction as it was (a transaction begun for it
// is ended).
bool runLock(Sqlca &sqlca, const QStringList &statements, const Params &params)
{
    if (statements.isEmpty())
        return sqlca.begin();
    return sqlca.atomic([&] {
        for (const QString &sql : statements) {
            if (!sqlca.run(sql, sql.contains(u'?') ? params : Params{}))
                return false;
        }
        return true;
    });
}

} // namespace

bool lockExam(Sqlca &sqlca, qint64 ksId, int waitMs)
{
    return runLock(sqlca, sqlca.dialect().examLock(waitMs), {ksId});
}

bool lockExamSite(Sqlca &sqlca, qint64 ksId, const QString &site, int waitMs)
{
    return runLock(sqlca, sqlca.dialect().examSiteLock(waitMs), {ksId, ksId, Dialect::bindText(site)});
}

bool isExamBusy(const Sqlca &sqlca)
{
    return sqlca.sqlcode < 0 && sqlca.dialect().isLockTimeout(sqlca.sqldbcode);
}

} // namespace db
