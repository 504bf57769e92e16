#pragma once
// The engines' own connection handles behind a Qt connection, for the paths
// that talk to the engine directly (SQLite statements kept on the handle,
// PostgreSQL COPY). Null when the connection is of the other engine or has
// no driver.
class QSqlDatabase;
struct sqlite3;
typedef struct pg_conn PGconn;

namespace db {

sqlite3 *sqliteHandle(const QSqlDatabase &database);
PGconn *pgHandle(const QSqlDatabase &database);

} // namespace db
