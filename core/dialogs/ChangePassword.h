#pragma once
// The rules of the change-password window.
#include "core/AppState.h"
#include "platform/db/WriteOutcome.h"

#include <QString>

namespace db {
class Sqlca;
}

namespace core::dialogs {

enum class PasswordField { None, Old, New, Repeat };

// The refusals of a change, each with its sentence (changeRefusal()).
enum ChangeRefusal {
    OldTooShort = 1, // "请输入旧密码！"
    NewTooShort,     // "请输入 ≥8 位的新密码！" (new password)
    RepeatTooShort,  // the same message (repeat)
    Differ,          // "两次输入的新密码不一致，请重新输入！"
    OldWrong,        // "输入的旧密码错误，请重新输入！"
    AccountGone,     // the account's row was deleted by another client after it was read; nothing written
};
inline const QString PasswordChanged = QStringLiteral("密码修改成功！");
inline constexpr int MinimumLength = 8;

// Checks the three typed texts and, when they pass, replaces the logged-in
// user's password (t_xskq_gly for type 1, t_gzdw for type 2) and commits:
// Done; Refused with a ChangeRefusal; Busy or Failed (the read or the write
// failed, sqlca holds the error; nothing written).
db::WriteOutcome changePassword(db::Sqlca &sqlca, const QString &oldPassword, const QString &newPassword,
                            const QString &repeat, const AppState &state = app());

// The outcome of a refusal, with its sentence.
db::WriteOutcome changeRefusal(ChangeRefusal refusal);
// The field that gets the focus after a refusal.
PasswordField focusOf(const db::WriteOutcome &outcome);

} // namespace core::dialogs
