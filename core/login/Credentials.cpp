/*
 * Checks a login by recording the chosen user in the application state and comparing the typed
 * password with the stored one for the matching kind of account.
 */
#include "core/login/Credentials.h"

#include "core/login/Passwords.h"

namespace core::login {

LoginResult checkLogin(db::Sqlca &sqlca, int userType, const std::optional<UserEntry> &chosen,
                       const QString &typed, AppState &state)
{
    // Returns before the state is written, so a missing or blank choice leaves the previous user
    // data untouched.
    if (!chosen || chosen->code.trimmed().isEmpty())
        return LoginResult::NoUserChosen;
    state.yh_lx = userType;
    state.cz_bh = chosen->code.trimmed();
    state.cz_xm = chosen->name.trimmed();
    const auto account = userType == UnitUserType ? passwords::Account::Unit : passwords::Account::AuthorityUser;
    switch (passwords::checkStored(sqlca, account, state.cz_bh, typed)) {
    case passwords::Check::Accepted:
        return LoginResult::Accepted;
    case passwords::Check::Refused:
        return LoginResult::WrongPassword;
    case passwords::Check::DbError:
        break;
    }
    return LoginResult::DbError;
}

} // namespace core::login
