#include "core/login/UserList.h"

#include "core/AppState.h"
#include "core/login/FirstRow.h"
#include "core/login/Passwords.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"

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

// Whether the engine says the system's own table of users does not exist
// (the database was never set up); its error then stays in sqlca. Any other
// failure is left to the reads that follow.
bool usersTableMissing(db::Sqlca &sqlca)
{
    sqlca.exec(QStringLiteral("SELECT count(*) FROM t_xskq_gly WHERE 1 = 0"));
    if (sqlca.sqlcode >= 0)
        return false;
    return sqlca.sqldbcode == QLatin1String("42P01")
           || sqlca.sqlerrtext.contains(QLatin1String("no such table"), Qt::CaseInsensitive);
}

} // namespace

UserList loadUsers(db::Sqlca &sqlca, int userType)
{
    UserList list;
    if (usersTableMissing(sqlca)) {
        list.ok = false;
        list.notSetUp = true;
        return list;
    }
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
            // Entered once, by whichever client finds it missing first; the
            // entry is listed either way.
            db::Transaction tx(sqlca);
            if (tx.ok() && !firstRow(sqlca, QStringLiteral("SELECT dm FROM t_xskq_gly WHERE dm = ?"), {admin})
                && sqlca.sqlcode >= 0
                && sqlca.run(QStringLiteral("INSERT INTO t_xskq_gly (dm, mc, ry_password) VALUES (?, ?, ?)"),
                             {admin, name, passwords::hash(passwords::defaultPassword())}))
                tx.commit();
            list.entries.push_back({admin, name});
        }
    } else if (userType == UnitUserType) {
        if (!fetch(sqlca, QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw WHERE zt = '1' ORDER BY dwlxdm, gzdwdm"),
                   list)) {
            list.ok = false;
        }
    }
    return list;
}

} // namespace core::login
