#pragma once
// What the operator may do in the staffing windows, from the role set at
// login. The windows ask here when they open and again before each write.
#include "registers/common/Rights.h"

namespace staffing {

// Authority and unit users recommend staff; a unit user only the own unit's.
bool mayRecommend(const core::AppState &app);
// Only authority users audit the recommended staff.
bool mayAudit(const core::AppState &app);

// The staff a recommending operator sees: every unit's for authority users,
// the own unit's (the operator code) for unit users.
using registers::StaffScope;
using registers::staffScope;

} // namespace staffing
