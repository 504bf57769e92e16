// How each engine is spoken to: the connection and its session, the
// transaction's begin and failure rules, the locks and their bounded waits,
// and the sizes of the bulk path's statements.
#include "platform/db/DialectProtocol.h"

#include "platform/db/SessionBounds.h"
#include "platform/db/Sqlca.h"

#include <QStringList>

#include <algorithm>

namespace db {

// The one-key advisory lock of an exam: the schema's hash in the high half,
// the exam's number (`number`) in the low half.
static QString examKey(const QString &number)
{
    return QStringLiteral("(CAST(hashtext(current_schema()) AS bigint) << 32) | CAST(%1 AS bigint)").arg(number);
}
static const QString ExamKey = examKey(QStringLiteral("?"));
// The registers' lock in the same space: the schema's hash with a low half
// of 0, which no exam's number has.
static const QString RegisterKey = QStringLiteral("CAST(hashtext(current_schema()) AS bigint) << 32");

namespace {
// One statement that bounds the wait of `locks` (select-list items) to
// `waitMs` and then puts the transaction's lock_timeout back as it was (the
// standing bound, should it have been lifted to 0 meanwhile): each
// step reads the row of the one below it, which the planner keeps apart
// (OFFSET 0), so the setting is read, bounded, the locks taken and the
// setting restored in that order. A lock not had in time fails the
// statement, and the transaction with it (which takes the setting back too).
QString boundedLocks(const QString &locks, int waitMs)
{
    return QStringLiteral("SELECT set_config('lock_timeout', CASE WHEN w.before = '0' THEN '%3' ELSE w.before END, true) "
                          "FROM (SELECT b.before, %2 FROM ("
                          "SELECT p.before, set_config('lock_timeout', '%1', true) AS bounded FROM ("
                          "SELECT current_setting('lock_timeout') AS before OFFSET 0) p OFFSET 0) b OFFSET 0) w")
        .arg(std::max(1, waitMs))
        .arg(locks)
        .arg(standingWait());
}
} // namespace

QStringList DialectProtocol::examLock(int waitMs) const
{
    if (isSqlite())
        return {};
    // Transaction-level advisory locks: the exam (above it the hash of the
    // schema, so that two systems in one database pass each other) in the
    // one-key space, a site or a unit as (exam, hash of schema and code) in
    // the two-key space, where a site or unit lock also holds the exam's key
    // shared. The registers' key, which every one of them holds shared, is
    // asked for last: a client queued for a busy exam holds nothing while
    // it waits, so that a delete of a register row waits for the work under
    // way and not for the queue behind it.
    return {boundedLocks(QStringLiteral("pg_advisory_xact_lock(%1) AS exam, pg_advisory_xact_lock_shared(%2) AS registers")
                             .arg(ExamKey, RegisterKey),
                         waitMs)};
}

QStringList DialectProtocol::selectedExamsLock(const QString &exams, int waitMs) const
{
    if (isSqlite())
        return {};
    // Each exam's key in the order of the numbers (the sort kept apart from
    // the locks, OFFSET 0), then the registers' key as examLock() asks for it.
    return {boundedLocks(QStringLiteral("(SELECT count(pg_advisory_xact_lock(%1)) FROM (SELECT s.ks_id FROM (%3) s "
                                        "ORDER BY s.ks_id OFFSET 0) e) AS exams, "
                                        "pg_advisory_xact_lock_shared(%2) AS registers")
                             .arg(examKey(QStringLiteral("e.ks_id")), RegisterKey, exams),
                         waitMs)};
}

QStringList DialectProtocol::registerLock(bool exclusive, int waitMs) const
{
    if (isSqlite())
        return {};
    return {boundedLocks(QStringLiteral("pg_advisory_xact_lock%1(%2) AS registers")
                             .arg(exclusive ? QString() : QStringLiteral("_shared"), RegisterKey),
                         waitMs)};
}

QString DialectProtocol::registerLockAttempt(bool exclusive) const
{
    if (isSqlite())
        return {};
    return QStringLiteral("SELECT pg_try_advisory_xact_lock%1(%2)")
        .arg(exclusive ? QString() : QStringLiteral("_shared"), RegisterKey);
}

namespace {
// The lock of a part of an exam (a site, a unit): the exam's key shared, the
// part's (exam, hash of schema, `separator` and code) exclusively, then the
// registers' key shared.
QString partLock(const QString &separator, const QString &part)
{
    return QStringLiteral("pg_advisory_xact_lock_shared(%1) AS exam, "
                          "pg_advisory_xact_lock(CAST(? AS integer), hashtext(current_schema() || '%3' || ?)) AS %4, "
                          "pg_advisory_xact_lock_shared(%2) AS registers")
        .arg(ExamKey, RegisterKey, separator, part);
}
} // namespace

QStringList DialectProtocol::examSiteLock(int waitMs) const
{
    if (isSqlite())
        return {};
    return {boundedLocks(partLock(QStringLiteral("/"), QStringLiteral("site")), waitMs)};
}

QStringList DialectProtocol::examUnitLock(int waitMs) const
{
    if (isSqlite())
        return {};
    // A unit's key is kept apart from a site's of the same code (a school
    // may be both): its hash is of the schema and the code joined by ':'.
    return {boundedLocks(partLock(QStringLiteral(":"), QStringLiteral("unit")), waitMs)};
}

QString DialectProtocol::busyTimeout(int waitMs) const
{
    return isSqlite() ? QStringLiteral("PRAGMA busy_timeout = %1").arg(std::max(0, waitMs)) : QString();
}

QString DialectProtocol::lockWaitLeft() const
{
    if (isSqlite())
        return {};
    // now(): the transaction's start.
    return QStringLiteral("SELECT set_config('lock_timeout', CAST(greatest(1, CAST(? AS bigint) - "
                          "CAST(extract(epoch FROM clock_timestamp() - now()) * 1000 AS bigint)) AS text), true)");
}

QString DialectProtocol::lockTables(const QStringList &tables) const
{
    if (isSqlite() || tables.isEmpty())
        return {};
    return QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(tables.join(QStringLiteral(", ")));
}

QString DialectProtocol::lockWait(int waitMs) const
{
    if (isSqlite())
        return {};
    return QStringLiteral("SET LOCAL lock_timeout = %1").arg(std::max(1, waitMs));
}

// PostgreSQL's protocol counts the values of a statement in 16 bits; a bulk
// statement stays under that many values.
namespace {
constexpr int PgMaxValues = 65535;
} // namespace

int DialectProtocol::bulkRows(int valuesPerRow) const
{
    if (isSqlite() || valuesPerRow <= 0)
        return 1;
    return std::max(1, PgMaxValues / valuesPerRow);
}

int DialectProtocol::copyRows(bool insert) const
{
    if (isSqlite())
        return 0;
    return insert ? 64 : 1000;
}

int DialectProtocol::pipedRows() const
{
    return isSqlite() ? 256 : 0;
}

// ---------------------------------------------------------------- connection

QString DialectProtocol::driverName() const
{
    return isSqlite() ? QStringLiteral("QSQLITE") : QString();
}

QString DialectProtocol::connectOptions(int standingWaitMs, int connectTimeoutSeconds) const
{
    if (isSqlite())
        return QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(standingWaitMs);
    // Only what a transaction-pooling PgBouncer passes on and keeps for the
    // client whichever server connection it is given: texts in UTF-8 and the
    // program's name, start-up parameters PgBouncer tracks (libpq's own
    // keywords); the connect timeout and keepalives are libpq's, on this
    // end. No "options": PgBouncer refuses it, and what it carries would
    // stay on one server connection. The other settings go with each
    // transaction (transactionSettings()).
    return QStringLiteral("connect_timeout=%1").arg(std::max(1, connectTimeoutSeconds)) + keepaliveOptions() +
           QStringLiteral(";client_encoding=UTF8;application_name=ruvo");
}

QList<QPair<QString, QString>> DialectProtocol::transactionSettings(int standingWaitMs, int idleTransactionMs,
                                                                    const QString &schema) const
{
    if (isSqlite())
        return {};
    // Set local to each transaction with its BEGIN, so that they hold on
    // whatever server connection a pooler gives the transaction: dates in ISO
    // form (as the driver reads and sends them), bytes in hex, backslashes
    // as plain characters; only warnings and errors come back; every wait
    // for another session's lock (a row it changes, a table it locks) is
    // bounded, whatever the statement; a transaction left idle is ended by
    // the server (its locks with it); the system's schema is searched.
    // (DateStyle and standard_conforming_strings are parameters PgBouncer
    // tracks, but libpq sends neither at start-up other than inside
    // "options" or from the process's environment: they go here too.)
    // (The session keeps the server's time zone: the day of current_date
    // stays the server's, as it always was.)
    QList<QPair<QString, QString>> settings{
        {QStringLiteral("DateStyle"), QStringLiteral("ISO, YMD")},
        {QStringLiteral("bytea_output"), QStringLiteral("hex")},
        {QStringLiteral("standard_conforming_strings"), QStringLiteral("on")},
        {QStringLiteral("client_min_messages"), QStringLiteral("warning")},
        {QStringLiteral("lock_timeout"), QString::number(std::max(1, standingWaitMs))},
        {QStringLiteral("idle_in_transaction_session_timeout"), QString::number(std::max(1, idleTransactionMs))},
    };
    if (!schema.isEmpty()) // (a value: the schema's name quoted as an identifier is the search path)
        settings.append({QStringLiteral("search_path"), u'"' + QString(schema).replace(u'"', QStringLiteral("\"\"")) + u'"'});
    return settings;
}

QSql::NumericalPrecisionPolicy DialectProtocol::numericalPrecision() const
{
    return isSqlite() ? QSql::LowPrecisionDouble : QSql::HighPrecision;
}

QStringList DialectProtocol::sessionSetup() const
{
    if (isPostgres())
        return {}; // nothing on the session (connectOptions, transactionSettings)
    // A page cache of up to 256 MiB (SQLite's own is 2 MiB): a run over a
    // province's exam keeps the pages it reads and writes in memory
    // instead of reading them from the file again and again.
    // The copies of the pages a savepoint changes (and temporary tables)
    // are kept in memory too: a unit written under a savepoint would
    // otherwise spill them into a temporary file, a write a page.
    return {QStringLiteral("PRAGMA foreign_keys=ON"), QStringLiteral("PRAGMA journal_mode=WAL"),
            QStringLiteral("PRAGMA synchronous=NORMAL"), QStringLiteral("PRAGMA cache_size=-262144"),
            QStringLiteral("PRAGMA temp_store=MEMORY")};
}

QString DialectProtocol::standingWaitStatement(int waitMs) const
{
    return busyTimeout(waitMs);
}

QString DialectProtocol::begin(bool write) const
{
    return write && isSqlite() ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
}

bool DialectProtocol::failureAbortsTransaction() const
{
    return isPostgres();
}

bool DialectProtocol::forwardOnlyResults() const
{
    return isSqlite();
}

} // namespace db
