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

} // namespace db
