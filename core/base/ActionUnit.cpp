/*
 * Opens a transaction and decides from the operator's account whether its writes may go on,
 * keeping the verdict in m_stop, which ok() reads. Each constructor begins the transaction first,
 * then either runs check() at once or leaves the account to the action's first batch. In the
 * deferred case operatorGuard() supplies the statement for that batch, and readOperator() makes up
 * the check when the batch is not sent.
 */
#include "core/base/ActionUnit.h"
#include "platform/db/Transaction.h"

namespace core {

ActionUnit::ActionUnit(db::Sqlca &sqlca, const QString &notDone, const AppState &state) : m_tx(sqlca)
{
    check(notDone, state);
}

ActionUnit::ActionUnit(db::Sqlca &sqlca, const QDeadlineTimer &bound, const QString &notDone, const AppState &state)
    : m_tx(sqlca, db::Transaction::Mode::Write, bound)
{
    check(notDone, state);
}

ActionUnit::ActionUnit(db::Sqlca &sqlca, const QString &notDone, OperatorRead read, const AppState &state)
    : m_tx(sqlca)
{
    // Deferral needs a transaction that began and a logged-in operator; otherwise check() settles
    // the outcome here.
    if (read == OperatorRead::WithTheFirstBatch && m_tx.ok() && state.yh_lx != 0) {
        // Only the address is kept, so the state object must live until the account is settled.
        m_pending = &state;
        m_notDone = notDone;
        m_state = OperatorState::Active;
        m_stop = db::writeOutcome(db::WriteResult::Done);
        return;
    }
    check(notDone, state);
}

std::optional<std::pair<QString, db::Params>> ActionUnit::operatorGuard() const
{
    if (!m_pending)
        return std::nullopt;
    return operatorGuardStatement(*m_pending);
}

bool ActionUnit::readOperator()
{
    if (m_pending) {
        // Clearing m_pending makes a second call return the verdict already reached, and
        // operatorGuard() yields nothing from here on.
        const AppState &state = *std::exchange(m_pending, nullptr);
        check(m_notDone, state);
    }
    return ok();
}

void ActionUnit::check(const QString &notDone, const AppState &state)
{
    if (!m_tx.ok()) {
        m_stop = db::failureOutcome(m_tx.sqlca());
        return;
    }
    if (state.yh_lx == 0) { // nobody logged in: no operator to read
        m_state = OperatorState::Active;
        m_stop = db::writeOutcome(db::WriteResult::Done);
        return;
    }
    m_state = holdOperator(m_tx.sqlca(), state);
    // Active returns with the transaction still open; the other states set their outcome and break
    // out to the rollback.
    switch (m_state) {
    case OperatorState::Active:
        m_stop = db::writeOutcome(db::WriteResult::Done);
        return;
    case OperatorState::Failed:
        m_stop = db::failureOutcome(m_tx.sqlca());
        break;
    case OperatorState::Disabled:
    case OperatorState::Gone:
        m_stop = db::refusedOutcome(OperatorStopped, operatorRefusal(m_state, notDone));
        break;
    }
    // Nothing of the unit may stay, whatever runs on regardless; the
    // failure that stopped it stays reportable.
    m_tx.rollback();
}

} // namespace core
