#include "core/login/UserList.h"

#include "core/AppState.h"
#include "core/login/Passwords.h"
#include "platform/db/Sqlca.h"

namespace core::login {

namespace {

bool fetch(db::Sqlca &sqlca, const QString &sql, UserList &list)
{
    db::Rows rows = sqlca.exec(sql);
    if (sqlca.sqlcode < 0)
        return false;
    while (rows.next())
        list.entries.push_back({rows.text(0), rows.text(1).trimmed()});
    return true;
}

} // namespace

UserList loadUsers(db::Sqlca &sqlca, int userType)
{
    UserList list;
    if (userType == AuthorityUserType) {
        if (!fetch(sqlca, QStringLiteral("SELECT dm, mc FROM t_xskq_gly WHERE zt = '1' ORDER BY dm"), list)) {
            list.ok = false;
            return list;
        }
        const QString admin = AdministratorCode;
        const bool listed = std::any_of(list.entries.cbegin(), list.entries.cend(),
                                        [&](const UserEntry &e) { return e.code == admin; });
        if (!listed) {
            const QString name = QString::fromUtf16(AdministratorName);
            if (sqlca.run(QStringLiteral("INSERT INTO t_xskq_gly (dm, mc, ry_password) VALUES (?, ?, ?)"),
                          {admin, name, passwords::hash(passwords::defaultPassword())}))
                sqlca.commit();
            else
                sqlca.rollback();
            list.entries.push_back({admin, name});
        }
    } else if (userType == UnitUserType) {
        if (!fetch(sqlca, QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw WHERE zt = '1' ORDER BY dwlxdm, gzdwdm"),
                   list))
            list.ok = false;
    }
    return list;
}

} // namespace core::login
