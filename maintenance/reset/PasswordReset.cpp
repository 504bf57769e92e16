#include "maintenance/reset/PasswordReset.h"

#include "maintenance/Rights.h"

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
    while (rows.next())
        out.push_back({rows.text(0), rows.text(1).trimmed()});
    return out;
}

QString accountEntry(const Account &account)
{
    return account.code + u' ' + account.name.trimmed();
}

db::WriteOutcome resetPassword(db::Sqlca &sqlca, const core::AppState &app, AccountType type, const QString &code,
                               const QString &typedPassword)
{
    if (!mayResetPasswords(app))
        return resetRefusal(NotAllowed);
    if (typedPassword.trimmed().size() < 8)
        return resetRefusal(TooShort);
    if (code.trimmed().isEmpty())
        return resetRefusal(NoAccount);
    // The administrator's own account is never reset here; the authority's
    // other users only by the administrator.
    if (type == AccountType::Authority && (code == core::AdministratorCode || !mayResetAuthorityUsers(app)))
        return resetRefusal(NotAllowed);
    switch (pw::checkStored(sqlca, pw::Account::AuthorityUser, app.cz_bh, typedPassword)) {
    case pw::Check::Accepted:
        break;
    case pw::Check::Refused:
        return resetRefusal(WrongPassword);
    case pw::Check::DbError:
        return db::failureOutcome(sqlca);
    }
    db::Transaction tx(sqlca);
    const auto account = type == AccountType::Authority ? pw::Account::AuthorityUser : pw::Account::Unit;
    if (!tx.ok() || !pw::store(sqlca, account, code, pw::defaultPassword()))
        return db::failureOutcome(sqlca);
    if (sqlca.sqlnrows == 0)
        return resetRefusal(NoAccount);
    return tx.commit() ? db::doneOutcome(1) : db::failureOutcome(sqlca);
}

QString resetDoneText()
{
    return QStringLiteral("选定用户的密码已经初始化为：") + pw::defaultPassword() + QStringLiteral("！");
}

db::WriteOutcome resetRefusal(ResetRefusal refusal)
{
    switch (refusal) {
    case TooShort:
        return db::refusedOutcome(refusal, QStringLiteral("请输入当前用户登录本系统的密码！"));
    case WrongPassword:
        return db::refusedOutcome(refusal, QStringLiteral("输入的密码错误，请重新输入！"));
    case NoAccount:
        return db::refusedOutcome(refusal, QStringLiteral("请先选择需要初始化密码的用户！"));
    case NotAllowed:
        break;
    }
    return db::refusedOutcome(NotAllowed, QStringLiteral("只有系统管理员才能初始化考试管理机构用户的密码！"));
}

} // namespace maintenance
