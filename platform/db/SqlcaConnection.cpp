// The connection itself: opening it (the SQLite file closed to others, its pragmas; PostgreSQL's session set-up), closing it, and the standing wait.
#include "platform/db/Sqlca.h"

#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>

#include <algorithm>
#include <atomic>

namespace db {

namespace {
// (Read by connections of other threads too, a test's second client among them.)
std::atomic<int> standingWaitMs{Dialect::SqliteBusyTimeoutMs};

QString hostPart(const QString &server, int *port)
{
    QString s = server.trimmed();
    *port = 5432;
    const qsizetype sep = std::max(s.lastIndexOf(u','), s.lastIndexOf(u':'));
    if (sep > 0) {
        bool ok = false;
        const int p = s.mid(sep + 1).trimmed().toInt(&ok);
        if (ok && p > 0 && p < 65536) {
            *port = p;
            s.truncate(sep);
        }
    }
    return s.trimmed();
}
} // namespace

int standingWait()
{
    return standingWaitMs;
}

void setStandingWait(int waitMs)
{
    standingWaitMs = std::max(1, waitMs);
}

Sqlca::Sqlca(const QString &connectionName) : m_name(connectionName) {}

Sqlca::~Sqlca()
{
    disconnect();
}

Sqlca &Sqlca::instance()
{
    // Never destroyed: a destructor running after Qt's connection registry is
    // gone would crash the program's exit. The connection ends with the
    // application object instead, whichever way the program leaves main().
    static Sqlca *sqlca = [] {
        qAddPostRoutine([] { Sqlca::instance().disconnect(); });
        return new Sqlca;
    }();
    return *sqlca;
}

QSqlDatabase Sqlca::database() const
{
    return QSqlDatabase::database(m_name, false);
}

bool Sqlca::connect(const ConnectionSettings &settings)
{
    disconnect();
    m_settings = settings;
    m_dialect = Dialect(settings.engine);
    if (settings.engine == Engine::Sqlite) {
        QString file = settings.database.isEmpty() ? ConnectionSettings::defaultSqliteFile() : settings.database;
        // The file holds personal data: a new one is created for its owner
        // alone, an existing one (and its journal files, which take the
        // database's permissions) is closed to others.
        if (!file.startsWith(u':') && QFileInfo(file).absoluteDir().exists()) {
            platform::ensurePrivateFile(file);
            for (const char *suffix : {"-wal", "-shm", "-journal"})
                platform::restrictToOwner(file + QLatin1String(suffix));
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(standingWaitMs.load()));
        if (!db.open()) {
            setError(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            return false;
        }
        m_connected = true;
        m_standingWait = standingWaitMs;
        // A page cache of up to 256 MiB (SQLite's own is 2 MiB): a run over a
        // province's exam keeps the pages it reads and writes in memory
        // instead of reading them from the file again and again.
        // The copies of the pages a savepoint changes (and temporary tables)
        // are kept in memory too: a unit written under a savepoint would
        // otherwise spill them into a temporary file, a write a page.
        for (const char *pragma : {"PRAGMA foreign_keys=ON", "PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
                                   "PRAGMA cache_size=-262144", "PRAGMA temp_store=MEMORY"}) {
            if (!plain(QLatin1String(pragma))) {
                const auto code = sqldbcode;
                const auto text = sqlerrtext;
                disconnect();
                setError(code, text);
                return false;
            }
        }
    } else {
        static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        if (!settings.schema.isEmpty() && !identifier.match(settings.schema).hasMatch()) {
            setError(QStringLiteral("-1"), QStringLiteral("无效的模式名：%1").arg(settings.schema));
            return false;
        }
        int port = 5432;
        const QString host = hostPart(settings.servername, &port);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(host);
        db.setPort(port);
        db.setDatabaseName(settings.database);
        db.setUserName(settings.user);
        db.setPassword(settings.password);
        db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(std::max(1, settings.connectTimeoutSeconds))
                             + keepaliveOptions());
        db.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!db.open()) {
            setError(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            return false;
        }
        m_connected = true;
        // Every wait for another session's lock (a row it changes, a table it
        // locks) is bounded for the whole session, whatever the statement.
        m_standingWait = standingWaitMs;
        QStringList setup{QStringLiteral("SET client_min_messages TO warning"), QStringLiteral("SET datestyle TO ISO, YMD"),
                          m_dialect.sessionWait(m_standingWait)};
        setup << sessionBounds(settings.idleTransactionTimeoutMs);
        if (!settings.schema.isEmpty())
            setup << QStringLiteral("SET search_path TO \"%1\"").arg(settings.schema);
        for (const auto &statement : setup) {
            if (!plain(statement)) {
                const auto code = sqldbcode;
                const auto text = sqlerrtext;
                disconnect();
                setError(code, text);
                return false;
            }
        }
    }
    setOk(0, false);
    return true;
}

void Sqlca::disconnect()
{
    m_cache.clear();
    m_bulkTables.clear();
    if (m_connected && m_inTransaction)
        plain(QStringLiteral("ROLLBACK"));
    m_handleStatements.reset(); // (the ROLLBACK may run as one of them)
    if (m_connected) {
        {
            QSqlDatabase db = database();
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    m_connected = false;
    m_standingWait = -1;
    m_inTransaction = false;
    m_transactionHasWork = false;
    m_ended = false;
    m_atomicDepth = 0;
}

bool Sqlca::isConnected() const
{
    return m_connected;
}

bool Sqlca::applyStandingWait()
{
    const int wait = standingWaitMs;
    if (m_standingWait == wait || m_inTransaction)
        return true;
    if (!plain(m_dialect.isSqlite() ? m_dialect.busyTimeout(wait) : m_dialect.sessionWait(wait)))
        return false;
    m_standingWait = wait;
    return true;
}

} // namespace db
