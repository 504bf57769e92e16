// How the database layer speaks to each engine: the connection, its
// session and the transaction's begin.
#include "platform/db/session/SessionProtocol.h"

#include "platform/db/SessionBounds.h"

#include <algorithm>

namespace db {

int SessionProtocol::copyRows(bool insert) const
{
    if (m_sqlite)
        return 0;
    return insert ? 64 : 1000;
}

// ---------------------------------------------------------------- connection

QString SessionProtocol::driverName() const
{
    return m_sqlite ? QStringLiteral("QSQLITE") : QString();
}

QString SessionProtocol::connectOptions(int standingWaitMs, int connectTimeoutSeconds) const
{
    if (m_sqlite)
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

QList<QPair<QString, QString>> SessionProtocol::transactionSettings(int standingWaitMs, int idleTransactionMs,
                                                                    const QString &schema) const
{
    if (m_sqlite)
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

QSql::NumericalPrecisionPolicy SessionProtocol::numericalPrecision() const
{
    return m_sqlite ? QSql::LowPrecisionDouble : QSql::HighPrecision;
}

QStringList SessionProtocol::sessionSetup() const
{
    if (!m_sqlite)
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

QString SessionProtocol::begin(bool write) const
{
    return write && m_sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
}

} // namespace db
