/*
 * Turns the user's type, code and finance right into one menu role, and that role into its menu
 * name.
 */
#include "core/frame/RoleMenu.h"

namespace core {

RoleMenu roleMenu(const AppState &state)
{
    // Tested first, so a unit user whose code equals the administrator's still gets the unit menu.
    if (state.isUnitUser())
        return RoleMenu::Unit;
    if (state.cz_bh == AdministratorCode)
        return RoleMenu::Administrator;
    if (state.hasFinanceRight())
        return RoleMenu::Finance;
    return RoleMenu::Authority;
}

QString roleMenuName(RoleMenu menu)
{
    switch (menu) {
    case RoleMenu::Administrator:
        return QStringLiteral("m_ruvo");
    case RoleMenu::Unit:
        return QStringLiteral("m_ruvo_kd");
    case RoleMenu::Finance:
        return QStringLiteral("m_ruvo_cw");
    case RoleMenu::Authority:
        break;
    }
    return QStringLiteral("m_ruvo_kq");
}

} // namespace core
