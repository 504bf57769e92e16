/*
 * Reads the archived exams an operator may choose (gd = '1') and the room numbers of one site, and
 * reduces those numbers to the flags that switch the session buttons.
 */
#include "draw/archive/ArchivedDraws.h"

#include "core/AppState.h"
#include "platform/db/Sqlca.h"

namespace draw::archive {

std::optional<QList<ListEntry>> archivedExams(db::Sqlca &sqlca, const core::AppState &app)
{
    QString sql;
    db::Params params;
    if (app.isAdministrator()) {
        sql = QStringLiteral("SELECT ks_id, ksmc FROM t_ksjh WHERE gd = '1' ORDER BY ks_id DESC");
    } else if (app.isAuthorityUser()) {
        sql = QStringLiteral("SELECT ks_id, ksmc FROM t_ksjh WHERE gd = '1' AND dm = ? ORDER BY ks_id");
        params << app.cz_bh.trimmed();
    } else {
        sql = QStringLiteral("SELECT ks_id, ksmc FROM t_ksjh WHERE gd = '1' AND ks_id IN "
                             "(SELECT ks_id FROM t_kdsz WHERE gzdwdm = ?) ORDER BY ks_id");
        params << app.cz_bh.trimmed();
    }
    return examEntries(sqlca, sql, params);
}

std::optional<Rooms> siteRooms(db::Sqlca &sqlca, int ksId, const QString &site)
{
    db::Rows r = sqlca.exec(QStringLiteral("SELECT kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10 FROM t_kdsz "
                                           "WHERE ks_id = ? AND gzdwdm = ?"),
                            {ksId, site.trimmed()});
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    // std::optional starts empty, so the zeros have to be filled in explicitly; they survive only
    // when no row is found. With a row, each entry is overwritten, and a NULL column becomes an
    // empty optional instead of 0.
    Rooms rooms;
    rooms.fill(qint64(0));
    if (r.next())
        for (int s = 0; s < 10; ++s)
            rooms[size_t(s)] = r.isNull(s) ? std::nullopt : std::optional<qint64>(r.value(s).toLongLong());
    return rooms;
}

std::array<bool, 10> viewableSessions(const Rooms &rooms)
{
    // An empty entry is tested before it is dereferenced, and both empty and 0 mean not viewable:
    // rooms {3, NULL, 0, ...} give {true, false, false, ...}.
    std::array<bool, 10> on{};
    for (size_t i = 0; i < rooms.size(); ++i)
        on[i] = rooms[i] && *rooms[i] > 0;
    return on;
}

} // namespace draw::archive
