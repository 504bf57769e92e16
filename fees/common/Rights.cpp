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

bool mayAuditFees(const core::AppState &app)
{
    return app.isAuthorityUser();
}

} // namespace fees
