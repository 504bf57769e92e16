#pragma once
// The credential check of the login window's enter button.
#include "core/AppState.h"
#include "core/login/UserList.h"

#include <optional>

namespace db {
class Sqlca;
}

namespace core::login {

enum class LoginResult {
    NoUserChosen,  // "请选择进入本系统的用户！"
    Accepted,      // open the frame
    WrongPassword, // "密码错误！" (also: no such row, nothing stored)
    DbError,       // database error box, then the login window closes
};

// Records the user type and the chosen user in yh_lx, cz_bh and cz_xm (also
// when the check then fails), then checks the typed password, exactly as
// typed, against the stored one.
LoginResult checkLogin(db::Sqlca &sqlca, int userType, const std::optional<UserEntry> &chosen,
                       const QString &typed, AppState &state = app());

} // namespace core::login
