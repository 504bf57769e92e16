#pragma once
// The four role menus by the role that chooses them.
#include "core/frame/RoleMenu.h"
#include "menus/MenuTable.h"

#include <optional>

namespace menus {

// Administrator (m_ruvo), Authority (m_ruvo_kq), Finance (m_ruvo_cw) and
// Unit (m_ruvo_kd), as the role rule of the frame names them.
using Role = core::RoleMenu;

inline constexpr Role allRoles[] = {Role::Administrator, Role::Authority, Role::Finance, Role::Unit};

// "m_ruvo", "m_ruvo_kq", "m_ruvo_cw", "m_ruvo_kd".
QString menuName(Role role);
std::optional<Role> roleForMenuName(const QString &name);

// The table of a role menu (built once).
const MenuTable &roleMenuTable(Role role);

} // namespace menus
