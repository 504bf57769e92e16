#pragma once
// The rules of the change-password window.
#include "core/AppState.h"

#include <QString>

namespace db {
class Sqlca;
}

namespace core::dialogs {

enum class PasswordField { None, Old, New, Repeat };

enum class ChangeResult {
    OldTooShort,   // "请输入旧密码！"
    NewTooShort,   // "请输入 ≥8 位的新密码！" (new password)
    RepeatTooShort,// the same message (repeat)
    Differ,        // "两次输入的新密码不一致，请重新输入！"
    ReadFailed,    // database error box; nothing written
    OldWrong,      // "输入的旧密码错误，请重新输入！"
    WriteFailed,   // database error box; rolled back
    AccountGone,   // the account's row was deleted by another client after it was read; nothing written
    Changed,       // "密码修改成功！"
};

inline constexpr int MinimumLength = 8;

// Checks the three typed texts and, when they pass, replaces the logged-in
// user's password (t_xskq_gly for type 1, t_gzdw for type 2) and commits.
ChangeResult changePassword(db::Sqlca &sqlca, const QString &oldPassword, const QString &newPassword,
                            const QString &repeat, const AppState &state = app());

// The message of a refusal or of success; empty for the database errors.
QString messageOf(ChangeResult result);
// The field that gets the focus after a refusal.
PasswordField focusOf(ChangeResult result);

} // namespace core::dialogs
