/*
 * Derives the registers' rights and staff scope from the operator's role in AppState.
 */
#include "registers/common/Rights.h"

namespace registers {

bool mayEditUnits(const core::AppState &app)
{
    return app.isAuthorityUser();
}

bool mayChangeBlacklist(const core::AppState &app)
{
    return app.isAuthorityUser();
}

bool mayEditCodeTables(const core::AppState &app)
{
    return app.isAdministrator();
}

bool mayEditAuthority(const core::AppState &app)
{
    return app.isAdministrator();
}

StaffScope staffScope(const core::AppState &app)
{
    // The empty code here means no restriction, not a unit without a code.
    if (app.isAuthorityUser())
        return {false, {}};
    return {true, app.cz_bh};
}

} // namespace registers
