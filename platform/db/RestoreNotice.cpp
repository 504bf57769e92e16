/*
 * Tells a connection whether another session has restored the database since its last check. The
 * restoring side runs the statements from restoreMarks(), and a watching side polls
 * restoredByAnother(), which compares SQLite's schema cookie or drains PostgreSQL's notifications.
 * What each connection saw last sits in one map under a mutex. The first check on a session only
 * records a starting point and answers false.
 */
#include "platform/db/RestoreNotice.h"

#include "platform/db/EngineHandles.h"
#include "platform/db/Sqlca.h"

#include <QHash>
#include <QSqlDatabase>
#include <libpq-fe.h>
#include <mutex>
#include <sqlite3.h>

namespace db {

namespace {

const char *const Channel = "ruvo_restored";

// What a watched connection saw last: its engine handle (a new one is a new
// session), SQLite's schema cookie, PostgreSQL's schema.
struct Seen {
    const void *handle = nullptr;
    qint64 cookie = -1;
    QString schema;
};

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

// Starts listening on a new session and reads its schema, in one round trip.
bool listen(PGconn *conn, QString *schema)
{
    // PQexec returns the last statement's result, and an error in LISTEN would end the batch, so
    // one rows result proves both worked.
    PGresult *r = PQexec(conn, "LISTEN ruvo_restored; SELECT current_schema()");
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
    if (ok)
        *schema = QString::fromUtf8(PQgetvalue(r, 0, 0));
    PQclear(r);
    return ok;
}

// The restores of `schema` other sessions committed, told since the last read.
bool notified(PGconn *conn, const QString &schema)
{
    bool told = false;
    if (!PQconsumeInput(conn))
        return false;
    // The queue is emptied even after a match, so several restores count as one and none is told
    // again.
    while (PGnotify *n = PQnotifies(conn)) {
        if (qstrcmp(n->relname, Channel) == 0 && n->be_pid != PQbackendPID(conn)
            && QString::fromUtf8(n->extra) == schema)
            told = true;
        PQfreemem(n);
    }
    return told;
}

} // namespace

QStringList restoreMarks(Engine engine)
{
    // Creating and dropping the table leaves nothing behind but moves the schema cookie, which
    // other connections can read.
    if (engine == Engine::Sqlite)
        return {QStringLiteral("CREATE TABLE main.ruvo_restore_mark (x)"), QStringLiteral("DROP TABLE main.ruvo_restore_mark")};
    // PostgreSQL delivers the notification at commit, so a restore rolled back tells nobody.
    return {QStringLiteral("SELECT pg_notify('%1', current_schema())").arg(QLatin1String(Channel))};
}

bool restoredByAnother(Sqlca &sqlca)
{
    if (!sqlca.isConnected() || sqlca.inTransaction())
        return false;
    const QSqlDatabase database = sqlca.database();
    // Also catches a transaction begun outside Sqlca; a LISTEN inside one would take effect only
    // at its commit.
    if (engineTransaction(database) != EngineTransaction::None)
        return false;
    const std::lock_guard lock(mutex);
    Seen &seen = seenOf()[&sqlca];
    if (sqlite3 *h = sqliteHandle(database)) {
        const qint64 cookie = schemaCookie(h);
        // Cookie 41 then 43 on the same handle is a change; -1, a failed read, never counts.
        const bool changed = seen.handle == h && cookie >= 0 && seen.cookie >= 0 && cookie != seen.cookie;
        seen = {h, cookie, {}};
        return changed;
    }
    PGconn *conn = pgHandle(database);
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return false;
    if (seen.handle != conn) {
        QString schema;
        // If listening fails the old entry stays, so the next call tries again.
        if (listen(conn, &schema))
            seen = {conn, -1, schema};
        return false;
    }
    return notified(conn, seen.schema);
}

void restoredHere(Sqlca &sqlca)
{
    const std::lock_guard lock(mutex);
    // Forgetting the entry makes the next check record the cookie this connection's own restore
    // moved, not report it.
    seenOf().remove(&sqlca);
}

} // namespace db
