#include "core/frame/RoleMenu.h"

namespace core {

RoleMenu roleMenu(const AppState &state)
{
    if (state.yh_lx == 2)
        return RoleMenu::Unit;
    if (state.cz_bh == QLatin1String("00"))
        return RoleMenu::Administrator;
    if (state.yh_lx_cw == 1)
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
