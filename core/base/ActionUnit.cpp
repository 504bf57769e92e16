#include "core/base/ActionUnit.h"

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
