/*
 * Lists the accounts whose password can be reset and carries out a reset. resetPassword() first
 * refuses what it can judge without the database, then opens an ActionUnit and in it checks the
 * operator, his typed password and the chosen account before it stores the default password. The
 * order matters: each step relies on the ones before it, and only the commit at the end makes the
 * changes last. Each refusal pairs its code with a sentence, so the window can show the text and
 * still react to the code.
 */
#include "maintenance/reset/PasswordReset.h"

#include "maintenance/Rights.h"

#include "core/base/ActionUnit.h"
#include "core/login/OperatorState.h"
#include "core/login/Passwords.h"

namespace maintenance {

namespace pw = core::passwords;

std::optional<std::vector<Account>> loadAccounts(db::Sqlca &sqlca, AccountType type)
{
    const QString sql = type == AccountType::Authority
                            ? QStringLiteral("SELECT dm, mc FROM t_xskq_gly WHERE dm <> '00' ORDER BY dm")
                            : QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw ORDER BY gzdwdm");
    db::Rows rows = sqlca.exec(sql);
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    std::vector<Account> out;
    // The code is kept exactly as read, because resetPassword() looks the account up by it; only
    // the name is trimmed.
    while (rows.next())
        out.push_back({rows.text(0), rows.text(1).trimmed()});
    return out;
}

QString accountEntry(const Account &account)
{
    return account.code + u' ' + account.name.trimmed();
}

namespace {

QString refusalText(ResetRefusal refusal)
{
    switch (refusal) {
    case TooShort:
        return QStringLiteral("请输入当前用户登录本系统的密码！");
    case WrongPassword:
        return QStringLiteral("输入的密码错误，请重新输入！");
    case NoAccount:
        return QStringLiteral("请先选择需要初始化密码的用户！");
    case AccountChanged:
        return QStringLiteral("选定的用户已被其他用户修改或删除，密码没有初始化，请刷新后再试！");
    case NotAllowed:
        return QStringLiteral("只有系统管理员才能初始化考试管理机构用户的密码！");
    case OperatorDisabled:
        return core::operatorRefusal(core::OperatorState::Disabled, QStringLiteral("不能初始化密码"));
    case OperatorGone:
        return core::operatorRefusal(core::OperatorState::Gone, QStringLiteral("不能初始化密码"));
    }
    return {};
}

db::WriteOutcome refused(ResetRefusal refusal)
{
    return db::refusedOutcome(refusal, refusalText(refusal));
}

} // namespace

db::WriteOutcome resetPassword(db::Sqlca &sqlca, const core::AppState &app, AccountType type, const QString &code,
                               const QString &shownName, const QString &typedPassword)
{
    if (!mayResetPasswords(app))
        return refused(NotAllowed);
    // Blanks at either end do not count: seven letters with two blanks around them are too short.
    // The password itself is verified untrimmed further down.
    if (typedPassword.trimmed().size() < 8)
        return refused(TooShort);
    if (code.trimmed().isEmpty())
        return refused(NoAccount);
    // The administrator's own account is never reset here; the authority's
    // other users only by the administrator.
    if (type == AccountType::Authority && (code == core::AdministratorCode || !mayResetAuthorityUsers(app)))
        return refused(NotAllowed);
    // The operator as he is now, not as he was when the window opened.
    core::ActionUnit tx(sqlca, QStringLiteral("不能初始化密码"), app);
    // Asked before ok(), so that a disabled or deleted operator gets his own sentence instead of
    // the general outcome of stop().
    if (tx.operatorStopped())
        return refused(tx.operatorState() == core::OperatorState::Disabled ? OperatorDisabled : OperatorGone);
    if (!tx.ok())
        return tx.stop();
    const auto stored = sqlca.scalar(QStringLiteral("SELECT ry_password FROM t_xskq_gly WHERE dm = ?"), {app.cz_bh});
    if (sqlca.sqlcode < 0)
        return db::failureOutcome(sqlca);
    // A missing row and an empty column both reach verify() as a null value, which ends as
    // WrongPassword.
    const QVariant own = stored ? *stored : QVariant();
    switch (pw::verify(typedPassword, own)) {
    case pw::Verdict::Mismatch:
        return refused(WrongPassword);
    case pw::Verdict::Match:
        break;
    case pw::Verdict::MatchLegacy:
        // The old enciphered value gives way to the hashed form with the reset.
        if (!pw::replace(sqlca, pw::Account::AuthorityUser, app.cz_bh, typedPassword, own))
            return db::failureOutcome(sqlca);
        break;
    }
    // The account is the one the list showed: there, under the same name.
    const QString nameSql = type == AccountType::Authority
                                ? QStringLiteral("SELECT mc FROM t_xskq_gly WHERE dm = ?")
                                : QStringLiteral("SELECT gzdwmc FROM t_gzdw WHERE gzdwdm = ?");
    db::Rows account = sqlca.exec(nameSql, {code});
    if (sqlca.sqlcode < 0)
        return db::failureOutcome(sqlca);
    // Both names are trimmed because loadAccounts() trimmed the one shown; padding in the column
    // alone must not look like a change.
    if (!account.next() || account.text(0).trimmed() != shownName.trimmed())
        return refused(AccountChanged);
    const auto kind = type == AccountType::Authority ? pw::Account::AuthorityUser : pw::Account::Unit;
    if (!pw::store(sqlca, kind, code, pw::defaultPassword()))
        return db::failureOutcome(sqlca);
    // sqlnrows belongs to the last statement, so it has to be tested before another one runs. Zero
    // means that no account row took the new password.
    if (sqlca.sqlnrows == 0)
        return refused(AccountChanged);
    return tx.commit() ? db::doneOutcome(1) : db::failureOutcome(sqlca);
}

QString resetDoneMessage()
{
    return QStringLiteral("选定用户的密码已经初始化为：") + pw::defaultPassword() + QStringLiteral("！");
}

} // namespace maintenance
