/*
 * Derives each right from the login's role and unit code alone, without touching the database;
 * mayKeepSiteFees builds on mayAccountFees.
 */
#include "fees/common/Rights.h"

namespace fees {

bool mayAdjustDuty(const core::AppState &app)
{
    return app.isAuthorityUser();
}

bool mayAuditPerformance(const core::AppState &app)
{
    return app.isAuthorityUser();
}

bool mayAccountFees(const core::AppState &app)
{
    return app.isAuthorityUser() || (app.isUnitUser() && !app.cz_bh.trimmed().isEmpty());
}

bool mayKeepSiteFees(const core::AppState &app, const QString &site)
{
    if (app.isAuthorityUser())
        return true;
    // mayAccountFees has already refused a blank unit code, so a blank site cannot match one.
    return mayAccountFees(app) && site.trimmed() == app.cz_bh.trimmed();
}

bool mayEditFeeStandards(const core::AppState &app)
{
    return app.isAuthorityUser();
}

bool mayAuditFees(const core::AppState &app)
{
    return app.isAuthorityUser();
}

} // namespace fees
