#pragma once
// The operator's own account as it is now, not as it was at the login or when
// a window opened: an authority user (t_xskq_gly by dm) or a unit (t_gzdw by
// gzdwdm) may have been disabled or deleted by another client meanwhile.
// Every write a user starts reads it again as the first step of its unit
// (core::ActionUnit).
#include "core/AppState.h"
#include "platform/db/Sqlca.h"
#include "platform/db/WriteOutcome.h"

#include <QString>
#include <optional>
#include <utility>

#include <vector>

namespace db {
struct AheadStatement;
class Sqlca;
}

namespace core {

enum class OperatorState {
    Active,   // there and allowed to log in (zt = '1')
    Disabled, // there, but no longer allowed to log in
    Gone,     // no longer there
    Failed,   // the statement failed or waited too long (sqlca holds it)
};

// Reads the operator's state and holds his row until the caller's
// transaction ends (shared on PostgreSQL: disabling or deleting him waits for
// the write, or comes first and is seen; his other actions pass). The caller
// has begun the transaction.
OperatorState holdOperator(db::Sqlca &sqlca, const AppState &app);

// The refusal of a write for a state that is not Active (empty for Active
// and Failed); `what` names what was not done, such as "不能初始化密码".
QString operatorRefusal(OperatorState state, const QString &what);

// The refusal code of a write stopped by the operator's own account.
inline constexpr int OperatorStopped = -4;

// The operator's account in a unit sent in one round trip (after its
// BEGIN): appends to the batch's statements `batch` one statement that holds the account's row as
// holdOperator() does and fails unless the account is there and allowed to
// log in. Returns how many
// statements it queued (none before a login). A batch that failed at one of
// them (and not on a wait) is given up and the action runs as an ordinary
// unit (ActionUnit), which says why.
int addOperatorGuard(std::vector<db::AheadStatement> &batch, const AppState &app);
// That statement and its value, for a batch of another kind (a logged-in
// operator's; PostgreSQL).
std::pair<QString, db::Params> operatorGuardStatement(const AppState &app);

} // namespace core
