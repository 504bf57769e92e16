/*
 * Derives staffing rights from the login role; a unit user whose operator code is blank may not
 * recommend.
 */
#include "staffing/common/Rights.h"

namespace staffing {

bool mayRecommend(const core::AppState &app)
{
    return app.isAuthorityUser() || (app.isUnitUser() && !app.cz_bh.trimmed().isEmpty());
}

bool mayAudit(const core::AppState &app)
{
    return app.isAuthorityUser();
}

} // namespace staffing
