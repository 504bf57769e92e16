#pragma once
// The user list of the login window: the authority's users (type 1) or the
// work units and exam sites (type 2) that may log in.
#include <QList>
#include <QString>

namespace db {
class Sqlca;
}

namespace core::login {

struct UserEntry {
    QString code; // dm or gzdwdm, as stored
    QString name; // trimmed
    QString text() const { return code + u' ' + name; }
};

struct UserList {
    bool ok = true; // false: reading failed, sqlca holds the error
    // With !ok: the database holds no tables of the system (it has not been
    // set up), rather than failing otherwise.
    bool notSetUp = false;
    QList<UserEntry> entries;
};

// The sentence shown for a database that has not been set up.
inline constexpr const char16_t *NotSetUpText =
    u"数据库中还没有本系统的数据表（数据库尚未建立）。请在这台计算机上，以保存这些数据库设置的同一用户运行"
    u"“ruvo --setup-database”建立数据库，再重新启动本系统。";

// Type 1 lists t_xskq_gly rows with zt '1' by code; when none of them is the
// administrator "00", the row ('00', '系统管理员') with the default password
// is inserted and committed (a failure is ignored) and listed last.
// Type 2 lists t_gzdw rows with zt '1' by unit type and code.
UserList loadUsers(db::Sqlca &sqlca, int userType);

inline constexpr const char16_t *AdministratorName = u"系统管理员";

} // namespace core::login
