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

// The engine's own state of the connection's transaction (SQLite's
// autocommit, libpq's transaction status): none open, open (or a statement
// running in it), aborted by a failure (PostgreSQL, until a savepoint is
// rolled back to), or unknown (no handle, the connection gone).
enum class EngineTransaction { None, Open, Aborted, Unknown };
EngineTransaction engineTransaction(const QSqlDatabase &database);
// Sets SQLite's busy wait on the connection's handle; nothing on another
// engine's connection.
void setBusyWait(const QSqlDatabase &database, int waitMs);

} // namespace db
