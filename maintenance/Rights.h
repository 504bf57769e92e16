#pragma once
// Who may use the maintenance windows, from the role set at login. The
// windows ask when they open and again right before each operation.
#include "core/AppState.h"

#include <QString>

namespace maintenance {

// Clearing, backup and restore: the built-in administrator alone.
bool mayMaintainDatabase(const core::AppState &app);
// Password reset: the exam authority's users. Units and exam sites only;
// the authority's own users are reset by the administrator alone.
bool mayResetPasswords(const core::AppState &app);
bool mayResetAuthorityUsers(const core::AppState &app);

// The refusal shown to anyone else.
QString administratorOnlyText();

} // namespace maintenance
