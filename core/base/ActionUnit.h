#pragma once
// The unit of work of a write a user started: a window's action opens its
// db::Transaction through this class, never on its own. Its first step,
// under the unit's lock, holds the logged-in operator's own account and
// reads it again (holdOperator(): the authority user in t_xskq_gly, or the
// unit or site account in t_gzdw): an account that another client disabled
// or deleted after the login writes nothing, and the action says so. The
// house rules find a write unit begun any other way outside the database
// layer, so a new action cannot leave the operator out.
//
//     core::ActionUnit unit(sqlca, QStringLiteral("没有保存"));
//     if (!unit.ok())
//         return unit.stop();     // not begun, busy, or the operator stopped it
//     … locks (unit.tx()), the guards read again, the writes …
//     return unit.commit() ? core::doneOutcome(n) : core::failureOutcome(sqlca);
//
// A unit the operator stopped is rolled back at once: whatever runs on
// regardless writes nothing, and its commit() fails.
//
// Before a login there is no operator: the client's own set-up runs then
// (the empty database's schema, the login's own upgrade of a password), and
// no window is open; the unit is an ordinary one.
#include "core/AppState.h"
#include "core/login/OperatorState.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"
#include "platform/db/WriteOutcome.h"

#include <QDeadlineTimer>
#include <QString>

#include <optional>
#include <utility>

namespace core {

// What the operator's refusal says was not done, when the action names
// nothing of its own: "您的账号已被停用，本次操作没有保存！".
inline const QString ActionNotStored = QStringLiteral("本次操作没有保存");

// When the unit reads the operator's account: at once, or (for an action
// whose first step is one batch of its own, as on PostgreSQL) as that
// batch's first statement, operatorGuard(), so that it costs no round trip
// of its own.
enum class OperatorRead { AtOnce, WithTheFirstBatch };

class ActionUnit {
public:
    explicit ActionUnit(db::Sqlca &sqlca, const QString &notDone = ActionNotStored, const AppState &state = app());
    // With `read` WithTheFirstBatch, ok() holds until the batch tells
    // otherwise: the action puts operatorGuard() first in it and, where the
    // batch failed at it (not on a wait), ends this unit and runs as an
    // ordinary one, which says why; where it sends no such batch after all,
    // it calls readOperator() before anything else.
    ActionUnit(db::Sqlca &sqlca, const QString &notDone, OperatorRead read, const AppState &state = app());
    // A unit of an action that has waited already (see db::Transaction).
    ActionUnit(db::Sqlca &sqlca, const QDeadlineTimer &bound, const QString &notDone = ActionNotStored,
               const AppState &state = app());
    ActionUnit(const ActionUnit &) = delete;
    ActionUnit &operator=(const ActionUnit &) = delete;

    // True when the unit began and the operator may write.
    bool ok() const { return m_stop.result == db::WriteResult::Done; }
    // True when the unit began but the operator's account stopped it.
    bool operatorStopped() const { return m_stop.refused(OperatorStopped); }
    // The operator's account as the unit read it (Active before a login).
    OperatorState operatorState() const { return m_state; }
    // Why it may not go on (only when !ok()): Busy or Failed when the unit
    // or the operator's read did not get through (the Sqlca holds why), or
    // Refused with the operator's sentence.
    const db::WriteOutcome &stop() const { return m_stop; }

    // The statement that holds the operator's account and fails unless it
    // may write (see addOperatorGuard()), when the unit left the account to
    // its first batch; empty otherwise.
    std::optional<std::pair<QString, db::Params>> operatorGuard() const;
    // Reads the account now, where the unit left it to a batch it does not
    // send after all: false, with stop() telling why, when it may not go on.
    bool readOperator();

    db::Transaction &tx() { return m_tx; }
    operator db::Transaction &() { return m_tx; }
    db::Sqlca &sqlca() const { return m_tx.sqlca(); }
    bool usable() { return m_tx.usable(); }
    bool commit() { return m_tx.commit(); }
    void rollback() { m_tx.rollback(); }

private:
    void check(const QString &notDone, const AppState &state);
    db::Transaction m_tx;
    const AppState *m_pending = nullptr; // the operator, when left to the first batch
    QString m_notDone;
    db::WriteOutcome m_stop;
    OperatorState m_state = OperatorState::Failed;
};

} // namespace core
