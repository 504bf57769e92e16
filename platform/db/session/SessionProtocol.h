#pragma once
// How the database layer speaks to each engine: the connection and its
// session, the transaction's begin and failure rules, whether the write
// transaction is the lock, and the row counts from which the bulk path takes
// the engine's own way for large writes. For platform/db alone: what the
// rest of the system needs of these is an operation of the unit, of the
// locks or of Bulk, which does the right thing on each engine.
#include "platform/db/Engine.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtSql/qtsqlglobal.h>

namespace db {

class SessionProtocol {
public:
    explicit SessionProtocol(Engine engine) : m_sqlite(engine == Engine::Sqlite) {}

    // ---- the connection ----
    // The Qt driver plugin of the engine; empty for PostgreSQL, which runs on
    // a driver of its own (PgDriver).
    QString driverName() const;
    // The driver's connect options: SQLite's busy wait of `standingWaitMs`;
    // PostgreSQL's connect timeout and keepalives (keepaliveOptions()), and
    // the start-up parameters a transaction pooler keeps for the client
    // (texts, the program's name).
    QString connectOptions(int standingWaitMs, int connectTimeoutSeconds) const;
    // PostgreSQL: the settings ("name", "value") every transaction runs with,
    // set local to it with its BEGIN (PgDriver::opening): date style, bytes,
    // strings, messages, the standing wait of `standingWaitMs`, the idle
    // transaction's bound, the schema searched (`schema`: an identifier, or
    // empty for the server's default). None on SQLite.
    QList<QPair<QString, QString>> transactionSettings(int standingWaitMs, int idleTransactionMs,
                                                       const QString &schema) const;
    // How the driver gives numbers: PostgreSQL's numerics whole (as text).
    QSql::NumericalPrecisionPolicy numericalPrecision() const;
    // The statements that set up a new session once it is open: SQLite's
    // pragmas; none on PostgreSQL, whose settings come with the start-up.
    QStringList sessionSetup() const;

    // ---- the transaction ----
    // The statement that begins a transaction. On SQLite one that writes
    // takes the write lock before it reads (BEGIN IMMEDIATE), so that what
    // it reads stays true until it commits; one that reads reads one moment
    // of the database.
    QString begin(bool write) const;
    // True when a failed statement aborts the transaction it ran in
    // (PostgreSQL): inside a transaction that holds work each statement runs
    // under a savepoint of its own, and a transaction that held nothing yet
    // is rolled back.
    bool failureAbortsTransaction() const { return !m_sqlite; }
    // True when results are read forward only. PostgreSQL's driver streams
    // forward-only results row by row and drops the rest of them when
    // another statement runs on the connection (a savepoint release, an
    // update inside a read loop): its results are fetched whole. SQLite
    // steps its statements independently.
    bool forwardOnlyResults() const { return m_sqlite; }

    // ---- the order of a locked unit's work ----
    // True when the write transaction itself is the exam's and the site's
    // lock (SQLite, one writer at a time): the lock is had once the
    // transaction has begun, before the unit's first statement, and the unit
    // is the transaction itself. Elsewhere the lock is the first statement
    // of the unit, inside it.
    bool lockIsTransaction() const { return m_sqlite; }
    // True when the rows of such a unit are stored fastest one kept
    // statement a row, by key (SQLite, in the process); elsewhere a few
    // set-based statements save the round trips (db::storeRows()).
    bool storesRowByRow() const { return m_sqlite; }

    // ---- the bulk path (db::Bulk) ----
    // The rows from which a write takes the engine's own way for large
    // writes; 0 where the engine has none. PostgreSQL's COPY: an insert
    // streams its rows in one round trip (two with identities), an update
    // or delete takes three and a temporary table, which pays from about a
    // thousand rows on. SQLite's write thread (db::Bulk's SqlitePipe).
    int copyRows(bool insert) const;
    int pipedRows() const { return m_sqlite ? 256 : 0; }

private:
    bool m_sqlite;
};

} // namespace db
