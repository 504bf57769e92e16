/*
 * Answers both permission questions from the operator's account kind; drawing also requires
 * mayWorkOnSite to accept the site.
 */
#include "draw/room/Rights.h"

#include "draw/participation/Rights.h"

namespace draw::room {

bool mayDraw(const core::AppState &app, const QString &site)
{
    return app.isUnitUser() && draw::mayWorkOnSite(app, site);
}

bool mayClear(const core::AppState &app)
{
    return app.isAuthorityUser();
}

} // namespace draw::room
