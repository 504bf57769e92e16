#pragma once
// The four role menus and the names the frame chooses them by.
#include "menus/MenuTable.h"

#include <optional>

namespace menus {

enum class Role {
    Administrator, // m_ruvo: the built-in administrator "00"
    Authority,     // m_ruvo_kq: authority staff without the finance right
    Finance,       // m_ruvo_cw: authority staff with the finance right
    Unit,          // m_ruvo_kd: users of work units and exam sites
};

QString menuName(Role role);
std::optional<Role> roleForMenuName(const QString &name);

// The table of a role menu (built once).
const MenuTable &roleMenuTable(Role role);

} // namespace menus
