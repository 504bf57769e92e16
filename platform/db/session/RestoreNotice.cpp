/*
 * Tells a connection that another session has restored the database under it, by comparing a mark
 * of the schema with the one seen at the previous look. The first look on a connection only
 * records the mark. restoredHere() forgets it, so a restore made through this Sqlca is not
 * reported back to it.
 */
#include "platform/db/RestoreNotice.h"

#include "platform/db/EngineHandles.h"
#include "platform/db/HandleReads.h"
#include "platform/db/Sqlca.h"

#include <QHash>
#include <QSqlDatabase>
#include <libpq-fe.h>
#include <mutex>
#include <sqlite3.h>

namespace db {

namespace {

// What a watched connection saw last: its engine handle (a new one is a new
// connection), SQLite's schema cookie or PostgreSQL's version table.
struct Seen {
    const void *handle = nullptr;
    qint64 cookie = -1;
};

// Guards the map of seenOf(), and stays locked while the mark is read.
std::mutex mutex;
QHash<const Sqlca *, Seen> &seenOf()
{
    static QHash<const Sqlca *, Seen> seen;
    return seen;
}

qint64 schemaCookie(sqlite3 *h)
{
    sqlite3_stmt *st = nullptr;
    qint64 cookie = -1;
    if (sqlite3_prepare_v2(h, "PRAGMA schema_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        cookie = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return cookie;
}

// The identity of the schema's version table, which a restore makes afresh;
// -1 when it cannot be read.
qint64 versionTable(Sqlca &sqlca)
{
    qint64 id = -1;
    QString error;
    readOnHandle(
        sqlca, QStringLiteral("SELECT CAST(CAST(to_regclass(CAST(? AS text)) AS oid) AS bigint)"),
        {QStringLiteral("t_schema_version")}, HandleRead::Whole,
        [&](const HandleRow &row) {
            if (!row.isNull(0))
                id = row.integer(0);
            return false;
        },
        &error);
    return id;
}

} // namespace

QStringList restoreMarks(Engine engine)
{
    // SQLite raises its schema cookie with each schema change, so creating and dropping a table
    // moves it and leaves no table behind.
    if (engine == Engine::Sqlite)
        return {QStringLiteral("CREATE TABLE main.ruvo_restore_mark (x)"), QStringLiteral("DROP TABLE main.ruvo_restore_mark")};
    return {}; // the tables made afresh are the mark
}

bool restoredByAnother(Sqlca &sqlca)
{
    if (!sqlca.isConnected() || sqlca.inTransaction())
        return false;
    const QSqlDatabase database = sqlca.database();
    if (engineTransaction(database) != EngineTransaction::None)
        return false;
    const std::lock_guard lock(mutex);
    Seen &seen = seenOf()[&sqlca];
    if (sqlite3 *h = sqliteHandle(database)) {
        const qint64 cookie = schemaCookie(h);
        // Going from cookie 41 to 43 on the same handle reports a change once, as 43 is then
        // stored. A failed read stores -1, and the next look starts over.
        const bool changed = seen.handle == h && cookie >= 0 && seen.cookie >= 0 && cookie != seen.cookie;
        seen = {h, cookie};
        return changed;
    }
    PGconn *conn = pgHandle(database);
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return false;
    const qint64 table = versionTable(sqlca);
    const bool changed = seen.handle == conn && table >= 0 && seen.cookie >= 0 && table != seen.cookie;
    // A table missing for a moment must not erase the known id: after 500, -1, 620 the last look
    // still reports the change.
    if (table >= 0 || seen.handle != conn)
        seen = {conn, table};
    return changed;
}

int restoreLookIntervalMs(const Sqlca &sqlca)
{
    return (sqlca.engine() == Engine::Sqlite) ? 250 : 3000;
}

void restoredHere(Sqlca &sqlca)
{
    const std::lock_guard lock(mutex);
    seenOf().remove(&sqlca);
}

} // namespace db
