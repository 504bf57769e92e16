#pragma once
// How each engine is spoken to: the connection and its session, the
// transaction's begin and failure rules, the locks and their bounded waits,
// and how many rows the bulk path's statements and large writes take.
#include "platform/db/DialectErrors.h"

#include <QString>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QtSql/qtsqlglobal.h>

namespace db {

class DialectProtocol : public DialectErrors {
public:
    using DialectErrors::DialectErrors;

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
    // The statement that gives an open connection the standing wait `waitMs`
    // (SQLite; empty on PostgreSQL, whose transactions take it with their
    // settings).
    QString standingWaitStatement(int waitMs) const;
    // The statement that begins a transaction. On SQLite one that writes
    // takes the write lock before it reads (BEGIN IMMEDIATE), so that what
    // it reads stays true until it commits; one that reads reads one moment
    // of the database.
    QString begin(bool write) const;
    // True when a failed statement aborts the transaction it ran in
    // (PostgreSQL): inside a transaction that holds work each statement runs
    // under a savepoint of its own, and a transaction that held nothing yet
    // is rolled back.
    bool failureAbortsTransaction() const;
    // True when results are read forward only. PostgreSQL's driver streams
    // forward-only results row by row and drops the rest of them when
    // another statement runs on the connection (a savepoint release, an
    // update inside a read loop): its results are fetched whole. SQLite
    // steps its statements independently.
    bool forwardOnlyResults() const;

    // Locks that keep two clients from interleaving work on one exam, taken
    // inside the caller's write transaction and held until it ends. Each list
    // runs in order; the lock statement binds the exam number (and the site
    // code). An exam lock waits for every site lock of the exam and the other
    // way round; locks of two sites of one exam do not wait for each other.
    // SQLite has no statements: its write transaction (BEGIN IMMEDIATE) is
    // the lock, so the caller opens the transaction first.
    // `waitMs` bounds the wait; a lock not had by then fails the statement.
    // After the lock the wait goes back to the transaction's own bound, or
    // to the standing bound where none was set (never to no bound at all).
    QStringList examLock(int waitMs) const;
    QStringList examSiteLock(int waitMs) const;
    // The locks of every exam `exams` selects (a SELECT of exam numbers as
    // ks_id, whose values the statement takes), each as examLock() takes it and in
    // the order of their numbers, in one statement: all had, or the
    // statement fails.
    QStringList selectedExamsLock(const QString &exams, int waitMs) const;
    // The lock of one unit's share of an exam (the unit's recommendations):
    // the exam shared and the unit exclusively, bound like a site's lock
    // (exam number twice, then the unit's code). Two units' locks pass each
    // other; the exam's lock waits for them and they for it.
    QStringList examUnitLock(int waitMs) const;

    // ---- the order of a locked unit's work (the room draw, DrawSite) ----
    // True when the write transaction itself is the exam's and the site's
    // lock (SQLite, one writer at a time): the lock is had once the
    // transaction has begun, before the unit's first statement, and the unit
    // is the transaction itself. Elsewhere the lock is the first statement
    // of the unit, inside it.
    bool lockIsTransaction() const { return isSqlite(); }
    // True when the rows of such a unit are stored fastest one kept
    // statement a row, by key (SQLite, in the process); elsewhere a few
    // set-based statements save the round trips.
    bool storesRowByRow() const { return isSqlite(); }
    // The registers' lock (see db::lockRegisters), which every exam, site and
    // unit lock holds shared, asked for after the exam's, site's or unit's.
    QStringList registerLock(bool exclusive, int waitMs) const;
    // One attempt at the registers' lock that never waits in the lock's
    // queue: a SELECT of true when it is had, false when another session
    // holds it in a mode that conflicts; empty on SQLite.
    QString registerLockAttempt(bool exclusive) const;

    // SQLite: how long a connection waits for another writer before a
    // statement fails busy (the connection's standing wait), and the pragma
    // that sets a wait of `waitMs`; PostgreSQL: empty (its waits are
    // bounded per lock).
    static constexpr int SqliteBusyTimeoutMs = 10000;
    QString busyTimeout(int waitMs) const;

    // A statement that bounds every later wait of the transaction to what is
    // left of the wait bound as its one value (milliseconds) counted from the
    // transaction's start, so that waits later in one pipeline take only what
    // the earlier ones left (at least 1 ms). Empty on SQLite.
    QString lockWaitLeft() const;

    // A statement that keeps other clients from writing the tables until the
    // transaction ends (they still read); empty where the write transaction
    // itself excludes every other writer (SQLite's BEGIN IMMEDIATE). `tables`
    // are the schema's own table names.
    QString lockTables(const QStringList &tables) const;
    // A statement that bounds every later wait for another client's lock in
    // the current transaction to `waitMs` (then the statement fails with a
    // lock error, see isLockTimeout); empty on SQLite, whose busy timeout
    // bounds its waits.
    QString lockWait(int waitMs) const;

    // ---- the bulk path (db::Bulk) ----
    // PostgreSQL's protocol counts a statement's values in 16 bits: a bulk
    // statement holds at most 65,535 values. SQLite runs one prepared
    // statement per row.
    // The rows one statement holds at `valuesPerRow` values a row.
    int bulkRows(int valuesPerRow) const;

    // The rows from which a write takes the engine's own way for large
    // writes; 0 where the engine has none. PostgreSQL's COPY: an insert
    // streams its rows in one round trip (two with identities), an update
    // or delete takes three and a temporary table, which pays from about a
    // thousand rows on. SQLite's write thread (db::Bulk's SqlitePipe).
    int copyRows(bool insert) const;
    int pipedRows() const;
};

} // namespace db
