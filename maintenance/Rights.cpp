/*
 * Answers each maintenance right with one role query on the AppState passed in; no answer is
 * cached here.
 */
#include "maintenance/Rights.h"

namespace maintenance {

bool mayMaintainDatabase(const core::AppState &app)
{
    return app.isAdministrator();
}

bool mayResetPasswords(const core::AppState &app)
{
    // An administrator passes only if isAuthorityUser() says so.
    return app.isAuthorityUser();
}

bool mayResetAuthorityUsers(const core::AppState &app)
{
    return app.isAdministrator();
}

QString administratorOnlyText()
{
    return QStringLiteral("只有系统管理员才能进行本操作！");
}

} // namespace maintenance
