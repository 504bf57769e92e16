#include "platform/db/ExamLock.h"
#include "platform/db/session/SessionProtocol.h"

#include "platform/db/EngineHandles.h"
#include "platform/db/pg/PgPipeline.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"
#include "platform/db/UnitBatch.h"

#include <QDeadlineTimer>
#include <QSqlError>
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
    if (SessionProtocol(sqlca.engine()).lockIsTransaction()) {
        text = WritingBusyText;
    } else if (asked == Asked::RegistersShared) {
        text = RegistersBusyText;
    } else if (asked == Asked::RegistersExclusive) {
        text = RegisterUsersBusyText;
    } else {
        // The registers held exclusively (by a delete of a register row) keep
        // every exam lock waiting; an attempt that does not wait tells. Had,
        // it is held shared as the exam lock would have held it.
        // The unit has ended with the wait that ran out (its transaction is
        // back in order at the savepoint before the lock): the attempt goes
        // to the engine directly, and the unit is rolled back all the same.
        text = ExamBusyText;
        QSqlQuery attempt(sqlca.database());
        if (attempt.exec(sqlca.sql().registerLockAttempt(false)) && attempt.next() && !attempt.value(0).toBool())
            text = RegistersBusyText;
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

// True when a live unit holds the connection's transaction; else false
// with the status saying so (a lock never begins a transaction).
bool inUnit(Sqlca &sqlca)
{
    if (sqlca.inTransaction() || !sqlca.run(QStringLiteral("SELECT 1")))
        return sqlca.inTransaction();
    Q_ASSERT_X(false, "db::lock", "a lock taken outside a transaction");
    sqlca.sqlcode = -1;
    sqlca.sqldbcode = QStringLiteral("-1");
    sqlca.sqlerrtext = QStringLiteral("程序错误：加锁不在事务中");
    return false;
}

// The lock's statements as one group of the unit (no savepoint around each
// of them); a lock not had leaves the transaction as it was. Taken inside a
// group of atomic(), they are part of it, which fails as a whole when the
// lock is not had. Where the write transaction is the lock (SQLite) there
// is no statement: the unit holds it since it began.
bool runLock(Sqlca &sqlca, const QStringList &statements, const Params &params)
{
    if (!inUnit(sqlca))
        return false;
    if (statements.isEmpty())
        return true;
    auto take = [&] {
        for (const QString &sql : statements) {
            if (!sqlca.run(sql, sql.contains(u'?') ? params : Params{}))
                return false;
        }
        return true;
    };
    return sqlca.inAtomic() ? take() : sqlca.atomic(take);
}

// One window of the registers' exclusive lock (PostgreSQL): queued for
// `windowMs` under a savepoint of its own, sent to the engine directly, so
// that a window that runs out is not the unit's wait running out (the unit
// goes on at its savepoint and the next window queues again). True when had;
// `broken` when the attempt failed otherwise (the unit is rolled back).
bool queueWindow(Sqlca &sqlca, int windowMs, bool *broken)
{
    static const QString Mark = QStringLiteral("SAVEPOINT ruvo_registers_window");
    static const QString Undo = QStringLiteral("ROLLBACK TO SAVEPOINT ruvo_registers_window");
    static const QString Drop = QStringLiteral("RELEASE SAVEPOINT ruvo_registers_window");
    QSqlQuery q(sqlca.database());
    if (!q.exec(Mark)) {
        *broken = true;
        return false;
    }
    if (q.exec(sqlca.sql().registerLock(true, windowMs).value(0))) {
        *broken = !q.exec(Drop);
        return !*broken;
    }
    const QString code = q.lastError().nativeErrorCode();
    *broken = !q.exec(Undo) || !q.exec(Drop) || !isLockTimeout(sqlca.engine(), code);
    return false;
}

// PostgreSQL: the registers' exclusive lock. It queues: the exam, site and
// unit locks asked for after it wait behind it, so that it is had once the
// work under way (one save of each busy exam) is done, however many clients
// keep those exams busy. Queued it holds up every exam's work, though (each
// holds the registers shared), which may be long work (an allocation run):
// so it queues for a window at a time, growing from 150 ms to 1 s, and lets
// the others pass for 100 ms in between, until `waitMs` are over. At the
// end a lock error as a lock wait that ran out gives it.
bool queueUntil(Sqlca &sqlca, int waitMs)
{
    QDeadlineTimer deadline(std::max(1, waitMs));
    // At once when nobody holds it (and the unit's BEGIN is sent with it).
    const auto free = sqlca.scalar(sqlca.sql().registerLockAttempt(true));
    if (!free)
        return false;
    if (free->toBool())
        return true;
    int window = 150;
    for (int round = 0; !deadline.hasExpired(); ++round) {
        bool broken = false;
        const int left = int(std::max<qint64>(1, deadline.remainingTime()));
        if (queueWindow(sqlca, std::min(window, left), &broken))
            return true;
        if (broken) {
            sqlca.sqlcode = -1;
            sqlca.sqldbcode = QStringLiteral("-1");
            sqlca.sqlerrtext = QStringLiteral("程序错误：无法等待基础数据的锁");
            return false;
        }
        if (round % 2 == 1)
            window = std::min(window * 2, 1000);
        QThread::msleep(ulong(std::clamp<qint64>(deadline.remainingTime(), 0, 100)));
    }
    sqlca.sqlcode = -1;
    sqlca.sqldbcode = QStringLiteral("55P03");
    sqlca.sqlerrtext.clear();
    return false;
}

bool examLockOn(Sqlca &sqlca, qint64 ksId, int waitMs)
{
    const int wait = sqlca.waitLeft(waitMs < 0 ? standardWait : waitMs);
    return had(sqlca, runLock(sqlca, sqlca.sql().examLock(wait), {ksId}), Asked::ExamOrSite);
}

bool siteLockOn(Sqlca &sqlca, qint64 ksId, const QString &site, int waitMs)
{
    const int wait = sqlca.waitLeft(waitMs < 0 ? standardWait : waitMs);
    return had(sqlca, runLock(sqlca, sqlca.sql().examSiteLock(wait), {ksId, ksId, ValueCodec::bindText(site)}),
               Asked::ExamOrSite);
}

bool unitLockOn(Sqlca &sqlca, qint64 ksId, const QString &unit, int waitMs)
{
    const int wait = sqlca.waitLeft(waitMs < 0 ? standardWait : waitMs);
    return had(sqlca, runLock(sqlca, sqlca.sql().examUnitLock(wait), {ksId, ksId, ValueCodec::bindText(unit)}),
               Asked::ExamOrSite);
}

bool registersLockOn(Sqlca &sqlca, bool exclusive, int waitMs)
{
    const int wait = sqlca.waitLeft(waitMs < 0 ? standardWait : waitMs);
    const Asked asked = exclusive ? Asked::RegistersExclusive : Asked::RegistersShared;
    if (!inUnit(sqlca))
        return had(sqlca, false, asked);
    if (exclusive && !SessionProtocol(sqlca.engine()).lockIsTransaction())
        return had(sqlca, queueUntil(sqlca, wait), asked);
    // A shared request waits only for a holder of the exclusive lock.
    return had(sqlca, runLock(sqlca, sqlca.sql().registerLock(exclusive, wait), {}), asked);
}

// The exams in the order of their numbers, each once.
QList<qint64> inOrder(QList<qint64> ksIds)
{
    std::sort(ksIds.begin(), ksIds.end());
    ksIds.erase(std::unique(ksIds.begin(), ksIds.end()), ksIds.end());
    return ksIds;
}

// The statements of one lock sent ahead of others in a batch, each with the
// values it names; the last refusal noted on `sqlca` is forgotten (a lock
// asked for anew). Every way of sending a lock ahead takes them from here.
std::vector<AheadStatement> aheadLock(const Sqlca &sqlca, const QStringList &statements, const Params &params)
{
    if (lastRefusal.sqlca == &sqlca)
        lastRefusal = {};
    std::vector<AheadStatement> out;
    for (const QString &sql : statements)
        out.push_back({sql, sql.contains(u'?') ? params : Params{}});
    return out;
}

const QString LocksSavepoint = QStringLiteral("ruvo_exam_locks");

// The locks of several exams as one group of the unit, sent together: the
// group's savepoint, the tables' lock `tablesLock` (when given), each
// exam's lock, the release.
std::vector<AheadStatement> lockBatch(Sqlca &sqlca, const QString &tablesLock, const QList<qint64> &ksIds, int waitMs)
{
    const int wait = sqlca.waitLeft(waitMs < 0 ? standardWait : waitMs);
    std::vector<AheadStatement> batch{{QStringLiteral("SAVEPOINT ") + LocksSavepoint, {}}};
    if (!tablesLock.isEmpty())
        batch.push_back({tablesLock, {}});
    for (qint64 id : ksIds)
        for (AheadStatement &s : aheadLock(sqlca, sqlca.sql().examLock(wait), {id}))
            batch.push_back(std::move(s));
    batch.push_back({QStringLiteral("RELEASE SAVEPOINT ") + LocksSavepoint, {}});
    return batch;
}

// After a batch of lockBatch() failed at its statement `failedAt`: none of
// the locks stays, the transaction is put back in order at the savepoint
// (after a wait that ran out the unit has ended all the same, and what held
// the lock can still be asked).
bool locksNotHad(Sqlca &sqlca, int failedAt)
{
    const QString &savepoint = LocksSavepoint;
    if (failedAt > 0 && sqlca.isConnected()) {
        QSqlQuery back(sqlca.database());
        back.exec(sqlca.transactionEnded() ? QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint
                                           : QStringLiteral("ROLLBACK TO SAVEPOINT %1; RELEASE SAVEPOINT %1").arg(savepoint));
    }
    return had(sqlca, false, Asked::ExamOrSite);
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

int addExamSiteLock(UnitBatch &batch, Transaction &tx, qint64 ksId, const QString &site, int waitMs)
{
    const Sqlca &sqlca = tx.sqlca();
    const std::vector<AheadStatement> lock =
        aheadLock(sqlca, sqlca.sql().examSiteLock(sqlca.waitLeft(waitMs < 0 ? standardWait : waitMs)),
                  {ksId, ksId, ValueCodec::bindText(site)});
    batch.add(lock);
    return int(lock.size());
}

QList<std::pair<QString, QList<QVariant>>> examLockStatements(Transaction &tx, qint64 ksId, const QString &unit,
                                                              int waitMs)
{
    Sqlca &sqlca = tx.sqlca();
    const int wait = sqlca.waitLeft(waitMs < 0 ? standardWait : waitMs);
    QList<std::pair<QString, QList<QVariant>>> out;
    for (AheadStatement &s :
         aheadLock(sqlca, unit.isEmpty() ? sqlca.sql().examLock(wait) : sqlca.sql().examUnitLock(wait),
                   unit.isEmpty() ? Params{ksId} : Params{ksId, ksId, ValueCodec::bindText(unit)}))
        out.append({std::move(s.sql), std::move(s.params)});
    return out;
}

void lockRefused(Sqlca &sqlca)
{
    had(sqlca, false, Asked::ExamOrSite);
}

namespace {

template <typename Held> std::optional<Held> heldIf(bool had, Held held)
{
    return had ? std::optional<Held>(std::move(held)) : std::nullopt;
}

bool examsLocked(Transaction &tx, const QList<qint64> &ksIds, int waitMs)
{
    Sqlca &sqlca = tx.sqlca();
    if (!tx.usable())
        return had(sqlca, false, Asked::ExamOrSite);
    auto eachAlone = [&] {
        for (qint64 id : ksIds)
            if (!examLockOn(sqlca, id, waitMs))
                return false;
        return true;
    };
    PgPipeline pipeline(sqlca);
    if (ksIds.size() < 2 || !pipeline.usableInUnit())
        return ksIds.size() < 2 || sqlca.inAtomic() || SessionProtocol(sqlca.engine()).lockIsTransaction() ? eachAlone()
                                                                                          : sqlca.atomic(eachAlone);
    pipeline.add(lockBatch(sqlca, {}, ksIds, waitMs));
    if (pipeline.run())
        return had(sqlca, true, Asked::ExamOrSite);
    return locksNotHad(sqlca, pipeline.failedAt());
}

bool examsLockedWithReads(Transaction &tx, const QStringList &tables, const QList<qint64> &ksIds, UnitBatch &reads,
                          int waitMs)
{
    Sqlca &sqlca = tx.sqlca();
    if (!tx.usable())
        return had(sqlca, false, Asked::ExamOrSite);
    const QString tablesLock = sqlca.sql().lockTables(tables);
    if (!reads.batched()) {
        if (!tablesLock.isEmpty() && !sqlca.run(tablesLock))
            return false;
        return examsLocked(tx, ksIds, waitMs) && reads.run();
    }
    int failedAt = -1;
    if (reads.runBehind(lockBatch(sqlca, tablesLock, ksIds, waitMs), &failedAt))
        return had(sqlca, true, Asked::ExamOrSite);
    if (failedAt < 0)
        return false; // a read: the unit fails with it
    return locksNotHad(sqlca, failedAt);
}

bool selectedExamsLocked(Transaction &tx, const QStringList &tables, const QString &exams, const Params &params,
                         UnitBatch &batch, int waitMs)
{
    Sqlca &sqlca = tx.sqlca();
    if (!tx.usable())
        return had(sqlca, false, Asked::ExamOrSite);
    std::vector<AheadStatement> locks;
    if (const QString tablesLock = sqlca.sql().lockTables(tables); !tablesLock.isEmpty())
        locks.push_back({tablesLock, {}});
    const int wait = sqlca.waitLeft(waitMs < 0 ? standardWait : waitMs);
    for (const QString &sql : sqlca.sql().selectedExamsLock(exams, wait))
        locks.push_back({sql, params});
    if (!batch.batched()) {
        for (const AheadStatement &lock : locks)
            if (!sqlca.run(lock.sql, lock.params))
                return had(sqlca, false, Asked::ExamOrSite);
        return had(sqlca, true, Asked::ExamOrSite) && batch.run();
    }
    int failedAt = -1;
    if (batch.runBehind(locks, &failedAt))
        return had(sqlca, true, Asked::ExamOrSite);
    return failedAt < 0 ? false : had(sqlca, false, Asked::ExamOrSite);
}

} // namespace

std::optional<ExamHeld> lockExam(Transaction &tx, qint64 ksId, int waitMs)
{
    const bool locked = tx.usable() ? examLockOn(tx.sqlca(), ksId, waitMs) : had(tx.sqlca(), false, Asked::ExamOrSite);
    return heldIf(locked, ExamHeld(ksId));
}

std::optional<ExamSiteHeld> lockExamSite(Transaction &tx, qint64 ksId, const QString &site, int waitMs)
{
    const bool locked =
        tx.usable() ? siteLockOn(tx.sqlca(), ksId, site, waitMs) : had(tx.sqlca(), false, Asked::ExamOrSite);
    return heldIf(locked, ExamSiteHeld(ksId, site));
}

std::optional<ExamsHeld> lockExams(Transaction &tx, QList<qint64> ksIds, int waitMs)
{
    ksIds = inOrder(std::move(ksIds));
    const bool locked = examsLocked(tx, ksIds, waitMs);
    return heldIf(locked, ExamsHeld(std::move(ksIds)));
}

std::optional<ExamsHeld> lockExams(Transaction &tx, const QStringList &tables, QList<qint64> ksIds, UnitBatch &reads,
                                   int waitMs)
{
    ksIds = inOrder(std::move(ksIds));
    const bool locked = examsLockedWithReads(tx, tables, ksIds, reads, waitMs);
    return heldIf(locked, ExamsHeld(std::move(ksIds)));
}

std::optional<ExamsHeld> lockSelectedExams(Transaction &tx, const QStringList &tables, const QString &exams,
                                           const Params &params, UnitBatch &batch, int waitMs)
{
    return heldIf(selectedExamsLocked(tx, tables, exams, params, batch, waitMs), ExamsHeld({}));
}

std::optional<ExamUnitHeld> lockExamUnit(Transaction &tx, qint64 ksId, const QString &unit, int waitMs)
{
    const bool locked =
        tx.usable() ? unitLockOn(tx.sqlca(), ksId, unit, waitMs) : had(tx.sqlca(), false, Asked::ExamOrSite);
    return heldIf(locked, ExamUnitHeld(ksId, unit));
}

bool lockRegisters(Transaction &tx, bool exclusive, int waitMs)
{
    if (!tx.usable())
        return had(tx.sqlca(), false, exclusive ? Asked::RegistersExclusive : Asked::RegistersShared);
    return registersLockOn(tx.sqlca(), exclusive, waitMs);
}

bool isExamBusy(const Sqlca &sqlca)
{
    return sqlca.sqlcode < 0 && isLockTimeout(sqlca.engine(), sqlca.sqldbcode);
}

QString busyText(const Sqlca &sqlca)
{
    if (SessionProtocol(sqlca.engine()).lockIsTransaction())
        return WritingBusyText;
    return lastRefusal.sqlca == &sqlca && !lastRefusal.text.isEmpty() ? lastRefusal.text : ExamBusyText;
}

} // namespace db
