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
// engine's connection. The wait is measured on a monotonic clock from the
// moment the engine first finds the lock held: it ends `waitMs` after that,
// however long the sleeps in between took (the engine's own handler adds up
// the sleeps it planned, which on a loaded machine last longer). The
// connection's wait is set to what is left of the action's bound before its
// statements (Sqlca), so the waits of a unit end with its bound.
void setBusyWait(const QSqlDatabase &database, int waitMs);

// SQLite: copies every committed page of the connection's write-ahead log
// into the database file and empties the log, so that the file alone holds
// every commit (a copy of it, a backup); waits for no other client (what
// another client's read or write keeps in the log stays there); nothing on
// another engine.
void checkpointLog(const QSqlDatabase &database);

// For tests: the clock the busy waits read and the sleep they take between
// tries; null: the steady clock and a real sleep.
class BusyClock {
public:
    virtual ~BusyClock() = default;
    virtual long long nowMs() = 0;
    virtual void sleepMs(int ms) = 0;
};
void setBusyClock(BusyClock *clock);

} // namespace db
