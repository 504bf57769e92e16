#pragma once
// What the operator may do in the base registers, from the role set at login.
// The windows ask here when they open and again before each write.
#include "core/AppState.h"

#include <QString>

namespace registers {

// Authority users (the administrator, finance users and the other authority
// staff) keep the unit register and the blacklist.
bool mayEditUnits(const core::AppState &app);
bool mayChangeBlacklist(const core::AppState &app);
// Only the built-in administrator changes the code tables, the authority's
// record and the authority's users.
bool mayEditCodeTables(const core::AppState &app);
bool mayEditAuthority(const core::AppState &app);

// The staff an operator sees and changes: all units for authority users,
// only the own unit (the operator code) for everyone else.
struct StaffScope {
    bool ownUnitOnly = true;
    QString unitCode;
};
StaffScope staffScope(const core::AppState &app);

} // namespace registers
