#include "platform/db/Sqlca.h"

#include <algorithm>

namespace db {

// ---------------------------------------------------------------- units

bool Sqlca::beginUnit(bool write, QString *savepoint, quint64 *serial)
{
    savepoint->clear();
    if (!m_connected) {
        setError(QStringLiteral("-1"), QStringLiteral("未连接数据库"));
        return false;
    }
    if (m_ended && m_unitDepth == 0)
        dropEnded(); // left by work outside any unit, which is over
    if (!usable())
        return false;
    if (!m_inTransaction) {
        if (!openTransaction(write))
            return false;
    } else {
        *savepoint = QStringLiteral("ruvo_unit_%1").arg(++m_savepointSerial);
        if (!later(QStringLiteral("SAVEPOINT ") + *savepoint)) {
            savepoint->clear();
            return false;
        }
    }
    // A statement failing inside the unit is undone alone (on PostgreSQL
    // under a savepoint of its own), never the unit's transaction with it.
    m_transactionHasWork = true;
    *serial = m_transactionSerial;
    ++m_unitDepth;
    setOk(0, false);
    return true;
}

bool Sqlca::endUnit(bool commit, const QString &savepoint, quint64 serial)
{
    m_unitDepth = std::max(0, m_unitDepth - 1);
    if (!m_inTransaction || serial != m_transactionSerial) {
        // The transaction ended inside the unit (a commit or rollback of its
        // own): what it stored is what that end stored.
        if (!commit || m_committedSerial == serial)
            return true;
        if (sqlcode >= 0)
            setError(QStringLiteral("-1"), QStringLiteral("本次操作的事务已在中途结束"));
        m_explanation = NothingStoredText;
        return false;
    }
    if (savepoint.isEmpty()) {
        if (commit)
            return this->commit();
        rollback();
        return true;
    }
    if (m_ended)
        return commit ? usable() : true; // the unit that began the transaction ends it
    if (commit) {
        if (later(QStringLiteral("RELEASE SAVEPOINT ") + savepoint)) {
            setOk(0, false);
            return true;
        }
        const Status failed{sqlcode, sqldbcode, sqlerrtext};
        if (!m_ended) {
            plain(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
            plain(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
            checkEngine(true);
        }
        sqlcode = failed.sqlcode;
        sqldbcode = failed.sqldbcode;
        sqlerrtext = failed.sqlerrtext;
        return false;
    }
    const Status keep{sqlcode, sqldbcode, sqlerrtext};
    const QString explanation = m_explanation;
    later(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
    later(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
    checkEngine(true);
    if (!m_ended) {
        sqlcode = keep.sqlcode;
        sqldbcode = keep.sqldbcode;
        sqlerrtext = keep.sqlerrtext;
        m_explanation = explanation;
    }
    return true;
}

// ---------------------------------------------------------------- guard

Transaction::Transaction(Sqlca &sqlca, Mode mode) : Transaction(sqlca, mode, QDeadlineTimer(QDeadlineTimer::Forever))
{
}

Transaction::Transaction(Sqlca &sqlca, Mode mode, const QDeadlineTimer &bound)
    : m_sqlca(sqlca), m_write(mode == Mode::Write)
{
    m_sqlca.m_actionBound = bound;
    m_begun = m_sqlca.beginUnit(m_write, &m_savepoint, &m_serial);
    m_sqlca.m_actionBound.reset();
    if (m_begun)
        m_sqlca.m_units.push_back(this);
    if (!m_begun) {
        m_failedCode = m_sqlca.sqldbcode;
        m_failedText = m_sqlca.sqlerrtext;
        // Until this unit is gone nothing runs on the connection: work that
        // goes on without asking ok() fails with what kept it from beginning.
        if (m_sqlca.m_deadUnits++ == 0) {
            m_sqlca.m_deadStatus = {m_sqlca.sqlcode < 0 ? m_sqlca.sqlcode : -1, m_failedCode, m_failedText};
            m_sqlca.m_deadExplanation = m_sqlca.m_explanation;
        }
    }
}

Transaction::~Transaction()
{
    if (!m_begun) {
        --m_sqlca.m_deadUnits;
    } else if (!m_done) {
        m_done = true;
        endInner();
        m_sqlca.endUnit(false, m_savepoint, m_serial);
    }
}

bool Transaction::endInner()
{
    auto &units = m_sqlca.m_units;
    const auto self = std::find(units.begin(), units.end(), this);
    if (self == units.end())
        return false;
    const bool inner = std::next(self) != units.end();
    while (units.back() != this) {
        Transaction *unit = units.back();
        units.pop_back();
        unit->m_done = true;
        m_sqlca.endUnit(false, unit->m_savepoint, unit->m_serial);
    }
    units.pop_back();
    return inner;
}

bool Transaction::usable()
{
    if (!m_begun || m_done) {
        m_sqlca.setError(m_begun ? QStringLiteral("-1") : m_failedCode,
                         m_begun ? QStringLiteral("本次操作的事务已经结束") : m_failedText);
        if (!m_begun)
            m_sqlca.m_explanation = m_sqlca.m_deadExplanation;
        return false;
    }
    return m_sqlca.usable();
}

bool Transaction::commit()
{
    if (!m_begun) {
        m_sqlca.setError(m_failedCode, m_failedText); // what kept it from beginning
        return false;
    }
    if (m_done)
        return false;
    m_done = true;
    if (endInner()) {
        // A unit begun inside this one is still alive: its work is neither
        // finished nor given up, so nothing of this unit is stored.
        qWarning("db::Transaction: commit with a unit begun inside it still alive; undone");
        m_sqlca.endUnit(false, m_savepoint, m_serial);
        m_sqlca.setError(QStringLiteral("-1"), QStringLiteral("程序错误：本次操作中还有未结束的内层事务，没有提交"));
        m_sqlca.m_explanation = Sqlca::NothingStoredText;
        return false;
    }
    return m_sqlca.endUnit(true, m_savepoint, m_serial);
}

bool Transaction::allOrNone(const std::function<bool()> &work)
{
    return usable() && m_sqlca.atomic(work);
}

void Transaction::rollback()
{
    if (!m_begun || m_done)
        return;
    m_done = true;
    endInner();
    m_sqlca.endUnit(false, m_savepoint, m_serial);
}

} // namespace db
