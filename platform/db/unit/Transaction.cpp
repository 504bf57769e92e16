#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"

#include <QtGlobal>

#include <algorithm>

namespace db {

// ---------------------------------------------------------------- units

bool Sqlca::beginUnit(bool write, quint64 *serial)
{
    if (!m_connected) {
        setError(QStringLiteral("-1"), QStringLiteral("未连接数据库"));
        return false;
    }
    if (m_ended && m_unitDepth == 0)
        dropEnded(); // left by work outside any unit, which is over
    if (!usable())
        return false; // (what keeps the live unit from going on says why)
    if (m_unitDepth > 0 || m_inTransaction) {
        // One action, one unit: a unit made while another lives on the
        // connection is a fault of the caller (a part that opened a unit of
        // its own instead of taking its caller's). It runs nothing, and the
        // live unit goes on as it was.
        qWarning("db::Transaction: a unit made while another lives on the connection; refused");
        setError(QStringLiteral("-1"), NestedUnitText);
        return false;
    }
    if (!openTransaction(write))
        return false;
    // A statement failing inside the unit is undone alone (on PostgreSQL
    // under a savepoint of its own), never the unit's transaction with it.
    m_transactionHasWork = true;
    *serial = m_transactionSerial;
    ++m_unitDepth;
    setOk(0, false);
    return true;
}

bool Sqlca::endUnit(bool commit, quint64 serial)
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
    if (commit)
        return this->commit();
    rollback();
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
    m_begun = m_sqlca.beginUnit(m_write, &m_serial);
    m_sqlca.m_actionBound.reset();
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
        m_sqlca.endUnit(false, m_serial);
    }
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
    return m_sqlca.endUnit(true, m_serial);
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
    m_sqlca.endUnit(false, m_serial);
}

} // namespace db
