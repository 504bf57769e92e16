#include "platform/db/ExamLock.h"

#include "platform/db/PgPipeline.h"
#include "platform/db/Sqlca.h"

#include <QSqlQuery>

#include <algorithm>

namespace db {

namespace {

int standardWait = 5000;

// The lock's statements as one unit (no savepoint around each of them); a
// lock not had leaves the transaction as it was (a transaction begun for it
// is ended). Taken inside a unit of atomic(), they are part of that unit,
// which fails as a whole when the lock is not had.
bool runLock(Sqlca &sqlca, const QStringList &statements, const Params &params)
{
    if (statements.isEmpty())
        return sqlca.begin();
    auto take = [&] {
        for (const QString &sql : statements) {
            if (!sqlca.run(sql, sql.contains(u'?') ? params : Params{}))
                return false;
        }
        return true;
    };
    return sqlca.inAtomic() ? take() : sqlca.atomic(take);
}

// SQLite: the write transaction is the lock; it waits as long as the lock
// would, then the connection's standing wait applies again.
bool beginBounded(Sqlca &sqlca, int waitMs)
{
    const QString bound = sqlca.dialect().busyTimeout(waitMs);
    if (bound.isEmpty() || sqlca.inTransaction())
        return true;
    QSqlQuery set(sqlca.database());
    set.exec(bound);
    const bool begun = sqlca.begin();
    set.exec(sqlca.dialect().busyTimeout(standingWait()));
    return begun;
}

} // namespace

int examLockWait()
{
    return standardWait;
}

void setExamLockWait(int waitMs)
{
    standardWait = std::max(1, waitMs);
}

bool lockExam(Sqlca &sqlca, qint64 ksId, int waitMs)
{
    const int wait = sqlca.waitLeft(waitMs < 0 ? standardWait : waitMs);
    return beginBounded(sqlca, wait) && runLock(sqlca, sqlca.dialect().examLock(wait), {ksId});
}

bool lockExamSite(Sqlca &sqlca, qint64 ksId, const QString &site, int waitMs)
{
    const int wait = sqlca.waitLeft(waitMs < 0 ? standardWait : waitMs);
    return beginBounded(sqlca, wait)
           && runLock(sqlca, sqlca.dialect().examSiteLock(wait), {ksId, ksId, Dialect::bindText(site)});
}

int addExamSiteLock(PgPipeline &pipeline, const Sqlca &sqlca, qint64 ksId, const QString &site, int waitMs)
{
    const QStringList statements = sqlca.dialect().examSiteLock(waitMs < 0 ? standardWait : waitMs);
    const Params params{ksId, ksId, Dialect::bindText(site)};
    for (const QString &sql : statements)
        pipeline.add(sql, sql.contains(u'?') ? params : Params{});
    return int(statements.size());
}

bool lockRegisters(Sqlca &sqlca, bool exclusive, int waitMs)
{
    const int wait = sqlca.waitLeft(waitMs < 0 ? standardWait : waitMs);
    return beginBounded(sqlca, wait) && runLock(sqlca, sqlca.dialect().registerLock(exclusive, wait), {});
}

bool isExamBusy(const Sqlca &sqlca)
{
    return sqlca.sqlcode < 0 && sqlca.dialect().isLockTimeout(sqlca.sqldbcode);
}

} // namespace db
