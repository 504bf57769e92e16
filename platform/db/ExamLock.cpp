#include "platform/db/ExamLock.h"

#include "platform/db/EngineHandles.h"
#include "platform/db/PgPipeline.h"
#include "platform/db/Sqlca.h"

#include <QDeadlineTimer>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>

namespace db {

namespace {

int standardWait = 5000;

// The sentence of the last lock refused on a connection of this thread.
struct Refusal {
    const Sqlca *sqlca = nullptr;
    QString text;
};
thread_local Refusal lastRefusal;

enum class Asked { ExamOrSite, RegistersShared, RegistersExclusive };

// Notes what held the lock just refused on `sqlca`, as its explanation.
void noteRefusal(Sqlca &sqlca, Asked asked)
{
    if (!isExamBusy(sqlca)) {
        lastRefusal = {};
        return;
    }
    QString text;
    if (sqlca.dialect().lockIsTransaction()) {
        text = WritingBusyText;
    } else if (asked == Asked::RegistersShared) {
        text = RegistersBusyText;
    } else if (asked == Asked::RegistersExclusive) {
        text = RegisterUsersBusyText;
    } else {
        // The registers held exclusively (by a delete of a register row) keep
        // every exam lock waiting; an attempt that does not wait tells. Had,
        // it is held shared as the exam lock would have held it.
        text = ExamBusyText;
        const int code = sqlca.sqlcode;
        const QString dbcode = sqlca.sqldbcode, errtext = sqlca.sqlerrtext;
        const auto free = sqlca.scalar(sqlca.dialect().registerLockAttempt(false));
        if (free && !free->toBool())
            text = RegistersBusyText;
        sqlca.sqlcode = code;
        sqlca.sqldbcode = dbcode;
        sqlca.sqlerrtext = errtext;
    }
    lastRefusal = {&sqlca, text};
    sqlca.explain(text);
}

bool had(Sqlca &sqlca, bool ok, Asked asked)
{
    if (!ok)
        noteRefusal(sqlca, asked);
    else if (lastRefusal.sqlca == &sqlca)
        lastRefusal = {};
    return ok;
}

// PostgreSQL: the registers' exclusive lock, tried without queuing until
// `waitMs` are over, with short pauses growing to 50 ms; at the end a lock
// error as a lock wait that ran out gives it.
bool attemptUntil(Sqlca &sqlca, int waitMs)
{
    const bool began = !sqlca.inTransaction();
    if (!sqlca.begin())
        return false;
    const QString attempt = sqlca.dialect().registerLockAttempt(true);
    QDeadlineTimer deadline(std::max(1, waitMs));
    int pause = 2;
    for (;;) {
        const auto got = sqlca.scalar(attempt);
        if (!got) {
            if (began)
                sqlca.rollback();
            return false;
        }
        if (got->toBool())
            return true;
        if (deadline.hasExpired())
            break;
        QThread::msleep(ulong(std::clamp<qint64>(deadline.remainingTime(), 1, pause)));
        pause = std::min(pause * 2, 50);
    }
    if (began)
        sqlca.rollback();
    sqlca.sqlcode = -1;
    sqlca.sqldbcode = QStringLiteral("55P03");
    sqlca.sqlerrtext.clear();
    return false;
}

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
    setBusyWait(sqlca.database(), waitMs);
    const bool begun = sqlca.begin();
    set.exec(sqlca.dialect().busyTimeout(standingWait()));
    setBusyWait(sqlca.database(), standingWait());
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
    return had(sqlca, beginBounded(sqlca, wait) && runLock(sqlca, sqlca.dialect().examLock(wait), {ksId}),
               Asked::ExamOrSite);
}

bool lockExamSite(Sqlca &sqlca, qint64 ksId, const QString &site, int waitMs)
{
    const int wait = sqlca.waitLeft(waitMs < 0 ? standardWait : waitMs);
    return had(sqlca,
               beginBounded(sqlca, wait)
                   && runLock(sqlca, sqlca.dialect().examSiteLock(wait), {ksId, ksId, Dialect::bindText(site)}),
               Asked::ExamOrSite);
}

int addExamSiteLock(PgPipeline &pipeline, const Sqlca &sqlca, qint64 ksId, const QString &site, int waitMs)
{
    if (lastRefusal.sqlca == &sqlca)
        lastRefusal = {};
    const QStringList statements = sqlca.dialect().examSiteLock(waitMs < 0 ? standardWait : waitMs);
    const Params params{ksId, ksId, Dialect::bindText(site)};
    for (const QString &sql : statements)
        pipeline.add(sql, sql.contains(u'?') ? params : Params{});
    return int(statements.size());
}

bool lockRegisters(Sqlca &sqlca, bool exclusive, int waitMs)
{
    const int wait = sqlca.waitLeft(waitMs < 0 ? standardWait : waitMs);
    const Asked asked = exclusive ? Asked::RegistersExclusive : Asked::RegistersShared;
    if (!beginBounded(sqlca, wait))
        return had(sqlca, false, asked);
    if (exclusive && !sqlca.dialect().lockIsTransaction())
        return had(sqlca, attemptUntil(sqlca, wait), asked);
    // A shared request waits only for a holder of the exclusive lock.
    return had(sqlca, runLock(sqlca, sqlca.dialect().registerLock(exclusive, wait), {}), asked);
}

bool isExamBusy(const Sqlca &sqlca)
{
    return sqlca.sqlcode < 0 && sqlca.dialect().isLockTimeout(sqlca.sqldbcode);
}

QString busyText(const Sqlca &sqlca)
{
    if (sqlca.dialect().lockIsTransaction())
        return WritingBusyText;
    return lastRefusal.sqlca == &sqlca && !lastRefusal.text.isEmpty() ? lastRefusal.text : ExamBusyText;
}

} // namespace db
