#pragma once
// The conditions of the guarded menu items. A menu is a convenience, not a
// lock: each guarded window checks the operator's rights again when it opens.
#include "menus/MenuTable.h"

namespace core {
struct AppState;
}

namespace menus {

// The after-tax fee windows: the administrator "00" logged in as an authority
// user, or any user with the finance right.
bool afterTaxAllowed(const core::AppState &state);

// Cancelling an archive: only the administrator "00" logged in as an
// authority user.
bool cancelArchiveAllowed(const core::AppState &state);

// The guard evaluated on the operator state, read afresh on every choice.
bool guardAllows(Guard guard, const core::AppState &state);

} // namespace menus
