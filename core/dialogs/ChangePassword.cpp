#include "core/dialogs/ChangePassword.h"

#include "core/base/ActionUnit.h"
#include "core/login/FirstRow.h"
#include "core/login/Passwords.h"
#include "platform/db/Sqlca.h"

namespace core::dialogs {

namespace pw = core::passwords;

db::WriteOutcome changePassword(db::Sqlca &sqlca, const QString &oldPassword, const QString &newPassword,
                                const QString &repeat, const AppState &state)
{
    if (oldPassword.trimmed().size() < MinimumLength)
        return changeRefusal(OldTooShort);
    if (newPassword.trimmed().size() < MinimumLength)
        return changeRefusal(NewTooShort);
    if (repeat.trimmed().size() < MinimumLength)
        return changeRefusal(RepeatTooShort);
    if (newPassword != repeat)
        return changeRefusal(Differ);

    const auto account = state.isUnitUser() ? pw::Account::Unit : pw::Account::AuthorityUser;
    const QString selectSql = account == pw::Account::Unit
                                  ? QStringLiteral("SELECT gzdw_password FROM t_gzdw WHERE gzdwdm = ?")
                                  : QStringLiteral("SELECT ry_password FROM t_xskq_gly WHERE dm = ?");
    // The stored password, and what it says of the typed old one.
    enum class Old { Unread, NoAccount, Wrong, Right };
    QVariant stored;
    const auto readOld = [&] {
        const auto row = firstRow(sqlca, selectSql, {state.cz_bh});
        if (sqlca.sqlcode < 0)
            return Old::Unread;
        if (!row)
            return Old::NoAccount;
        stored = row->at(0);
        return pw::verify(oldPassword, stored) == pw::Verdict::Mismatch ? Old::Wrong : Old::Right;
    };
    switch (readOld()) {
    case Old::Unread:
        return db::failureOutcome(sqlca);
    case Old::NoAccount: // no stored password the old one could match
    case Old::Wrong:
        return changeRefusal(OldWrong);
    case Old::Right:
        break;
    }

    // Read again inside the change (on SQLite under its write lock): the
    // account may have gone, or its password changed, since. The write
    // replaces only the value read, which PostgreSQL checks again once it
    // holds the row.
    ActionUnit tx(sqlca, QStringLiteral("密码没有修改"));
    if (tx.operatorStopped() && tx.operatorState() == OperatorState::Gone)
        return changeRefusal(AccountGone); // the account changed is his own
    if (!tx.ok())
        return tx.stop();
    switch (readOld()) {
    case Old::Unread:
        return db::failureOutcome(sqlca);
    case Old::NoAccount:
        return changeRefusal(AccountGone);
    case Old::Wrong:
        return changeRefusal(OldWrong);
    case Old::Right:
        break;
    }
    if (!pw::replace(sqlca, account, state.cz_bh, newPassword, stored))
        return db::failureOutcome(sqlca); // the failure stays for the error box
    // No row changed: the account was deleted, or its password changed,
    // while the write waited for it.
    if (sqlca.sqlnrows == 0)
        return changeRefusal(readOld() == Old::NoAccount ? AccountGone : OldWrong);
    return tx.commit() ? db::doneOutcome(1) : db::failureOutcome(sqlca);
}

db::WriteOutcome changeRefusal(ChangeRefusal refusal)
{
    switch (refusal) {
    case OldTooShort:
        return db::refusedOutcome(refusal, QStringLiteral("请输入旧密码！"));
    case NewTooShort:
    case RepeatTooShort:
        return db::refusedOutcome(refusal, QStringLiteral("请输入 ≥8 位的新密码！"));
    case Differ:
        return db::refusedOutcome(refusal, QStringLiteral("两次输入的新密码不一致，请重新输入！"));
    case OldWrong:
        return db::refusedOutcome(refusal, QStringLiteral("输入的旧密码错误，请重新输入！"));
    case AccountGone:
        break;
    }
    return db::refusedOutcome(AccountGone, QStringLiteral("当前用户已经不存在（可能已被其他用户删除），密码没有修改！"));
}

PasswordField focusOf(const db::WriteOutcome &outcome)
{
    if (outcome.refused(OldTooShort) || outcome.refused(OldWrong))
        return PasswordField::Old;
    if (outcome.refused(NewTooShort) || outcome.refused(Differ))
        return PasswordField::New;
    if (outcome.refused(RepeatTooShort))
        return PasswordField::Repeat;
    return PasswordField::None;
}

} // namespace core::dialogs
