/*
 * Turns the login role into a report scope; the administrator is tested first, so Everything wins
 * over Department.
 */
#include "reports/common/Rights.h"

namespace reports {

ReportScope reportScope(const core::AppState &app)
{
    if (app.isAdministrator())
        return {ScopeKind::Everything, {}};
    if (app.isAuthorityUser())
        return {ScopeKind::Department, app.cz_bh};
    return {ScopeKind::Unit, app.cz_bh};
}

} // namespace reports
