/*
 * Derives SMS rights from the login state; an empty cz_bh bars sending even for authority users.
 */
#include "messaging/Rights.h"

namespace messaging {

bool maySendSms(const core::AppState &app)
{
    return (app.isAuthorityUser() || app.isUnitUser()) && !app.cz_bh.isEmpty();
}

RecipientScope recipientScope(const core::AppState &app)
{
    if (app.isAuthorityUser())
        return {false, {}};
    return {true, app.cz_bh};
}

} // namespace messaging
