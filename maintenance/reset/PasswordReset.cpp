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

ResetOutcome resetPassword(db::Sqlca &sqlca, const core::AppState &app, AccountType type, const QString &code,
                           const QString &typedPassword)
{
    if (!mayResetPasswords(app))
        return ResetOutcome::NotAllowed;
    if (typedPassword.trimmed().size() < 8)
        return ResetOutcome::TooShort;
    if (code.trimmed().isEmpty())
        return ResetOutcome::NoAccount;
    // The administrator's own account is never reset here; the authority's
    // other users only by the administrator.
    if (type == AccountType::Authority && (code == core::AdministratorCode || !mayResetAuthorityUsers(app)))
        return ResetOutcome::NotAllowed;
    switch (pw::checkStored(sqlca, pw::Account::AuthorityUser, app.cz_bh, typedPassword)) {
    case pw::Check::Accepted:
        break;
    case pw::Check::Refused:
        return ResetOutcome::WrongPassword;
    case pw::Check::DbError:
        return ResetOutcome::DbError;
    }
    db::Transaction tx(sqlca);
    if (!tx.ok())
        return ResetOutcome::DbError; // the database's status says why (busy among them)
    const auto account = type == AccountType::Authority ? pw::Account::AuthorityUser : pw::Account::Unit;
    if (!pw::store(sqlca, account, code, pw::defaultPassword()))
        return ResetOutcome::DbError;
    if (sqlca.sqlnrows == 0)
        return ResetOutcome::NoAccount;
    return tx.commit() ? ResetOutcome::Done : ResetOutcome::DbError;
}

QString resetMessage(ResetOutcome outcome)
{
    switch (outcome) {
    case ResetOutcome::Done:
        return QStringLiteral("选定用户的密码已经初始化为：") + pw::defaultPassword() + QStringLiteral("！");
    case ResetOutcome::TooShort:
        return QStringLiteral("请输入当前用户登录本系统的密码！");
    case ResetOutcome::WrongPassword:
        return QStringLiteral("输入的密码错误，请重新输入！");
    case ResetOutcome::NoAccount:
        return QStringLiteral("请先选择需要初始化密码的用户！");
    case ResetOutcome::NotAllowed:
        return QStringLiteral("只有系统管理员才能初始化考试管理机构用户的密码！");
    case ResetOutcome::DbError:
        break;
    }
    return {};
}

} // namespace maintenance
