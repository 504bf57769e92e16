/*
 * Decides by user kind first, then by unit code: codes are compared without surrounding blanks,
 * and an empty one never passes.
 */
#include "draw/participation/Rights.h"

namespace draw {

bool mayOpenParticipation(const core::AppState &app)
{
    return app.isAuthorityUser() || (app.isUnitUser() && !app.cz_bh.trimmed().isEmpty());
}

bool mayWorkOnSite(const core::AppState &app, const QString &site)
{
    if (app.isAuthorityUser())
        return true;
    return app.isUnitUser() && !site.trimmed().isEmpty() && site.trimmed() == app.cz_bh.trimmed();
}

} // namespace draw
