// The connection's transaction: begun, bounded, committed or rolled back, and the engine's own state read back as the truth.
#include "platform/db/Sqlca.h"
#include "platform/db/session/SessionProtocol.h"

#include "platform/db/EngineHandles.h"
#include "platform/db/pg/PgDriver.h"

#include <QSqlError>

#include <algorithm>

namespace db {

bool Sqlca::engineInTransaction() const
{
    if (!m_connected)
        return false;
    const EngineTransaction state = engineTransaction(database());
    return state == EngineTransaction::Open || state == EngineTransaction::Aborted;
}

bool Sqlca::endTransactionLeftOpen()
{
    if (!m_connected || m_unitDepth > 0 || m_deadUnits > 0)
        return false;
    if (!m_inTransaction && !engineInTransaction())
        return false;
    const Status keep{sqlcode, sqldbcode, sqlerrtext};
    m_ended = false;
    plain(QStringLiteral("ROLLBACK"));
    m_inTransaction = false;
    m_transactionHasWork = false;
    endDeadline();
    sqlcode = keep.sqlcode;
    sqldbcode = keep.sqldbcode;
    sqlerrtext = keep.sqlerrtext;
    return true;
}

void Sqlca::checkEngine(bool restored)
{
    if (!m_inTransaction || m_ended || !m_connected)
        return;
    if (sqlcode < 0 && errorKind(m_engine, sqldbcode) == ErrorKind::Busy &&
        (m_unitDepth > 0 || m_atomicDepth > 0)) {
        // A wait for another client ran out: the unit ends with it, and no
        // later statement waits again.
        m_ended = true;
        m_endedBusy = true;
        m_endedStatus = {sqlcode, sqldbcode, sqlerrtext};
        return;
    }
    // After a failure PostgreSQL's transaction is aborted until a savepoint
    // is rolled back to; one still aborted after that is lost.
    const EngineTransaction state = engineTransaction(database());
    if (state == EngineTransaction::None || state == EngineTransaction::Unknown ||
        (restored && state == EngineTransaction::Aborted))
        markEnded();
}

void Sqlca::markEnded()
{
    if (!m_transactionHasWork && m_atomicDepth == 0) {
        // A transaction the first statement opened and the engine ended with
        // it held nothing: there is nothing to lose, and no unit to fail.
        if (engineInTransaction())
            plain(QStringLiteral("ROLLBACK"));
        m_inTransaction = false;
        endDeadline();
        return;
    }
    m_ended = true;
    m_endedBusy = false;
    m_endedStatus = {sqlcode, sqldbcode, sqlerrtext};
    m_explanation = NothingStoredText;
}

bool Sqlca::usable()
{
    if (m_deadUnits > 0) {
        // A unit that did not begin is alive: nothing runs until it is gone.
        sqlcode = m_deadStatus.sqlcode;
        sqldbcode = m_deadStatus.sqldbcode;
        sqlerrtext = m_deadStatus.sqlerrtext;
        sqlnrows = 0;
        m_explanation = m_deadExplanation;
        if (m_atomicDepth > 0 && !m_atomicFailed) {
            m_atomicFailed = true;
            m_atomicError = m_deadStatus;
        }
        return false;
    }
    if (!m_ended)
        return true;
    sqlcode = m_endedStatus.sqlcode;
    sqldbcode = m_endedStatus.sqldbcode;
    sqlerrtext = m_endedStatus.sqlerrtext;
    sqlnrows = 0;
    m_explanation = m_endedBusy ? QString() : NothingStoredText;
    if (m_atomicDepth > 0 && !m_atomicFailed) {
        m_atomicFailed = true;
        m_atomicError = m_endedStatus;
    }
    return false;
}

void Sqlca::dropEnded()
{
    m_ended = false;
    if (engineInTransaction())
        plain(QStringLiteral("ROLLBACK")); // PostgreSQL's aborted transaction
    m_inTransaction = false;
    m_transactionHasWork = false;
    endDeadline();
    sqlcode = m_endedStatus.sqlcode;
    sqldbcode = m_endedStatus.sqldbcode;
    sqlerrtext = m_endedStatus.sqlerrtext;
    sqlnrows = 0;
    // (After a wait that ran out the sentence naming what was busy stays.)
    if (!m_endedBusy)
        m_explanation = NothingStoredText;
}

void Sqlca::startDeadline()
{
    m_deadline.setRemainingTime(std::max(1, m_standingWait));
    if (m_actionBound && *m_actionBound < m_deadline)
        m_deadline = *m_actionBound;
    m_waitSet = m_standingWait;
}

void Sqlca::endDeadline()
{
    if (m_waitSet != m_standingWait && m_connected)
        setBusyWait(database(), m_standingWait);
    m_waitSet = m_standingWait; // (PostgreSQL's SET LOCAL ends with the transaction)
}

int Sqlca::waitLeft(int waitMs) const
{
    if (!m_inTransaction)
        return waitMs;
    return int(std::clamp<qint64>(m_deadline.remainingTime(), 1, std::max(1, waitMs)));
}

void Sqlca::boundWait()
{
    if (!m_inTransaction || m_ended || !m_connected)
        return;
    const int left = int(std::clamp<qint64>(m_deadline.remainingTime(), 1, std::max(1, m_standingWait)));
    // Set again once the time left has fallen by a twentieth of the bound
    // (at least 100 ms) below what is set: a few statements an action.
    const int slack = std::max(100, m_standingWait / 20);
    if (m_waitSet - left < slack && left > 1)
        return;
    if (left == m_waitSet)
        return;
    // SQLite's busy wait is set on its handle; PostgreSQL's by a statement.
    const QString statement = m_sql->lockWait(left);
    if (statement.isEmpty()) {
        setBusyWait(database(), left);
    } else if (!later(statement)) {
        return; // (sent with the statement it bounds)
    }
    m_waitSet = left;
}

bool Sqlca::openOnEngine(bool write)
{
    const PgDriver *driver = (m_engine == Engine::Postgres) ? pgDriver(database()) : nullptr;
    if (!driver)
        return later(SessionProtocol(m_engine).begin(write), true);
    bool first = true;
    for (const PgStatement &step : driver->opening(false)) {
        if (!later(QString::fromUtf8(step.text), first))
            return false;
        first = false;
    }
    return true;
}

bool Sqlca::openTransaction(bool write)
{
    if (!applyStandingWait())
        return false;
    startDeadline();
    // (The begin of a unit that goes on with an action's bound waits only
    // what is left of it, where the begin itself waits: SQLite's handle.)
    const int left = int(std::clamp<qint64>(m_deadline.remainingTime(), 1, std::max(1, m_standingWait)));
    if (left < m_waitSet && m_sql->lockWait(left).isEmpty()) {
        setBusyWait(database(), left);
        m_waitSet = left;
    }
    // A writing transaction takes the engine's write lock where the engine
    // has one before it reads, so that what it reads stays true until it
    // commits (SessionProtocol::begin). PostgreSQL's opening (BEGIN with the
    // transaction's settings, PgDriver::opening) travels with the unit's
    // first statement.
    if (!openOnEngine(write)) {
        endDeadline();
        return false;
    }
    m_inTransaction = true;
    m_transactionHasWork = false;
    ++m_transactionSerial;
    return true;
}

bool Sqlca::atomic(const std::function<bool()> &work)
{
    if (!m_connected) {
        setError(QStringLiteral("-1"), QStringLiteral("未连接数据库"));
        return false;
    }
    if (!usable())
        return false;
    if (!m_inTransaction || m_unitDepth == 0) {
        // A group belongs to a unit; it never begins one.
        writeOutsideUnit(QStringLiteral("atomic()"));
        return false;
    }
    const QString savepoint = QStringLiteral("ruvo_atomic_%1").arg(++m_savepointSerial);
    if (!later(QStringLiteral("SAVEPOINT ") + savepoint))
        return false;
    // The group is over however `work` leaves it: by an exception it is
    // undone, and the connection is outside it again.
    struct Group {
        Sqlca &s;
        const QString &savepoint;
        const bool outerFailed;
        bool left = false;
        void leave()
        {
            --s.m_atomicDepth;
            left = true;
        }
        ~Group()
        {
            if (left)
                return;
            leave();
            s.m_atomicFailed = outerFailed;
            if (!s.m_ended && s.m_inTransaction) {
                s.later(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
                s.later(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
                s.checkEngine(true);
            }
        }
    } group{*this, savepoint, m_atomicFailed};
    m_atomicFailed = false;
    ++m_atomicDepth;
    bool ok = work();
    group.leave();
    ok = ok && !m_atomicFailed;
    const Status failure = m_atomicFailed ? m_atomicError : Status{sqlcode, sqldbcode, sqlerrtext};
    m_atomicFailed = group.outerFailed;
    if (ok) {
        if (!later(QStringLiteral("RELEASE SAVEPOINT ") + savepoint))
            return false;
        m_transactionHasWork = true;
        return true;
    }
    if (m_ended) {
        // The engine ended the transaction, or a wait ran out: only its end
        // is left, by the unit that began it. After a wait the engine's own
        // transaction is put back in order at the group's savepoint (the
        // unit stays ended), so that what held the wait can still be asked.
        if (m_endedBusy && SessionProtocol(m_engine).failureAbortsTransaction() && m_connected) {
            QSqlQuery back(database());
            back.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
        }
        usable();
        if (m_atomicDepth > 0 && !m_atomicFailed) {
            m_atomicFailed = true;
            m_atomicError = m_endedStatus;
        }
        return false;
    }
    later(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
    later(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
    checkEngine(true);
    const QString explanation = m_ended ? NothingStoredText : QString();
    sqlcode = failure.sqlcode;
    sqldbcode = failure.sqldbcode;
    sqlerrtext = failure.sqlerrtext;
    m_explanation = explanation;
    if (m_atomicDepth > 0 && !m_atomicFailed && sqlcode < 0) {
        m_atomicFailed = true;
        m_atomicError = failure;
    }
    return false;
}

bool Sqlca::commit()
{
    if (!m_connected) {
        setError(QStringLiteral("-1"), QStringLiteral("未连接数据库"));
        return false;
    }
    if (m_inTransaction && !m_ended) {
        // The engine's own state decides: a transaction it ended, or one a
        // failure aborted (PostgreSQL would answer its COMMIT with ROLLBACK),
        // stores nothing, whatever was seen here.
        const EngineTransaction state = engineTransaction(database());
        if (state == EngineTransaction::Aborted) {
            setError(QString::fromLatin1(PgAbortedState), pgRolledBackCommitText());
            markEnded();
        } else if (state != EngineTransaction::Open) {
            setError(QStringLiteral("-1"), QStringLiteral("数据库已结束本次事务"));
            markEnded();
        }
    }
    if (!m_inTransaction) {
        setOk(0, false);
        return true;
    }
    if (m_ended) {
        dropEnded();
        return false;
    }
    m_inTransaction = false;
    m_transactionHasWork = false;
    endDeadline();
    if (!(m_commitWith ? m_commitWith() : plain(QStringLiteral("COMMIT")))) {
        const Status failed{sqlcode, sqldbcode, sqlerrtext};
        plain(QStringLiteral("ROLLBACK"));
        sqlcode = failed.sqlcode;
        sqldbcode = failed.sqldbcode;
        sqlerrtext = failed.sqlerrtext;
        // The user is told above the database's text that nothing of the
        // action stayed (a wait that ran out and a lost connection say
        // their own sentence).
        if (errorKind(m_engine, sqldbcode) == ErrorKind::Other)
            m_explanation = sqldbcode == QLatin1String(PgAbortedState) ? NothingStoredText : CommitRefusedText;
        return false;
    }
    m_committedSerial = m_transactionSerial;
    setOk(0, false);
    return true;
}

bool Sqlca::rollback()
{
    if (m_ended) {
        dropEnded();
        return true;
    }
    if (!m_connected || !m_inTransaction) {
        m_inTransaction = false;
        return m_connected;
    }
    m_inTransaction = false;
    endDeadline();
    m_transactionHasWork = false;
    const Status keep{sqlcode, sqldbcode, sqlerrtext};
    const bool ok = plain(QStringLiteral("ROLLBACK"));
    sqlcode = keep.sqlcode;
    sqldbcode = keep.sqldbcode;
    sqlerrtext = keep.sqlerrtext;
    return ok;
}

} // namespace db
