/*
 * Turns the operator's role into rights and a department filter; callers must handle the empty
 * department as "no filter" and not bind it as a value.
 */
#include "registers/plans/PlanRights.h"

namespace registers {

bool mayEditPlans(const core::AppState &app)
{
    return app.isAuthorityUser();
}

bool mayEditSites(const core::AppState &app)
{
    return app.isAuthorityUser();
}

bool mayArchive(const core::AppState &app)
{
    return app.isAuthorityUser();
}

bool mayCancelArchive(const core::AppState &app)
{
    return app.isAdministrator();
}

QString planDepartment(const core::AppState &app)
{
    return app.isAdministrator() ? QString() : app.cz_bh;
}

} // namespace registers
