#pragma once
// The role rule: which menu a user works with. The frame, the window base
// and the plain windows that carry a menu all choose by it.
#include "core/AppState.h"

#include <QString>

namespace core {

enum class RoleMenu {
    Administrator, // m_ruvo: operator "00"
    Unit,          // m_ruvo_kd: work-unit and exam-site users
    Finance,       // m_ruvo_cw: authority users with the finance right
    Authority,     // m_ruvo_kq: other authority users
};

// The first rule that matches: user type 2 → unit menu; operator "00" →
// administrator's menu; finance right → finance menu; otherwise the
// authority menu.
RoleMenu roleMenu(const AppState &state = app());

// "m_ruvo", "m_ruvo_kd", "m_ruvo_cw", "m_ruvo_kq".
QString roleMenuName(RoleMenu menu);

} // namespace core
