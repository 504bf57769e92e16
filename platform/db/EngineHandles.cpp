/*
 * Takes the raw sqlite3 or libpq handle out of a Qt connection's driver, and through it reads the
 * transaction state or sets the busy wait. Which handle is non-null decides the engine, so no
 * engine name is asked for.
 */
#include "platform/db/EngineHandles.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace db {

namespace {

// The pointer the driver's handle holds when its type is one of `names`.
void *handleNamed(const QSqlDatabase &database, std::initializer_list<const char *> names)
{
    const QSqlDriver *driver = database.driver();
    if (!driver)
        return nullptr;
    const QVariant handle = driver->handle();
    // The type name is compared before the data is read as a pointer, because the cast itself
    // checks nothing; another engine's handle gives null.
    for (const char *name : names)
        if (qstrcmp(handle.typeName(), name) == 0)
            return *static_cast<void *const *>(handle.constData());
    return nullptr;
}

} // namespace

sqlite3 *sqliteHandle(const QSqlDatabase &database)
{
    return static_cast<sqlite3 *>(handleNamed(database, {"sqlite3*"}));
}

PGconn *pgHandle(const QSqlDatabase &database)
{
    // Named after the struct behind libpq's typedef ("pg_conn*").
    return static_cast<PGconn *>(handleNamed(database, {"PGconn*", "pg_conn*"}));
}

EngineTransaction engineTransaction(const QSqlDatabase &database)
{
    if (sqlite3 *handle = sqliteHandle(database))
        return sqlite3_get_autocommit(handle) ? EngineTransaction::None : EngineTransaction::Open;
    PGconn *conn = pgHandle(database);
    // A null connection becomes PQTRANS_UNKNOWN without a call to libpq, so it ends as Unknown,
    // like a lost one.
    switch (conn ? PQtransactionStatus(conn) : PQTRANS_UNKNOWN) {
    case PQTRANS_IDLE:
        return EngineTransaction::None;
    case PQTRANS_INTRANS:
    case PQTRANS_ACTIVE:
        return EngineTransaction::Open;
    case PQTRANS_INERROR:
        return EngineTransaction::Aborted;
    case PQTRANS_UNKNOWN:
        break;
    }
    return EngineTransaction::Unknown;
}

void setBusyWait(const QSqlDatabase &database, int waitMs)
{
    if (sqlite3 *handle = sqliteHandle(database))
        sqlite3_busy_timeout(handle, waitMs);
}

} // namespace db
