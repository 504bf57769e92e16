// The connection itself: opening it (the SQLite file closed to others, its pragmas; PostgreSQL's session set-up), closing it, and the standing wait.
#include "platform/db/Sqlca.h"
#include "platform/db/session/SessionProtocol.h"
#include "platform/db/EngineHandles.h"
#include "platform/db/pg/PgDriver.h"

#include "platform/Paths.h"
#include "platform/UnitWatch.h"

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
std::atomic<int> standingWaitMs{DefaultStandingWaitMs};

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
        // No box that waits for the user opens while a unit holds it.
        platform::watchUnits([] { return Sqlca::instance().inTransaction(); });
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
    m_engine = settings.engine;
    m_sql = &sqlTextOf(settings.engine);
    m_values = ValueCodec(settings.engine);
    const int wait = standingWaitMs;
    QSqlDatabase db;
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
        db = QSqlDatabase::addDatabase(SessionProtocol(m_engine).driverName(), m_name);
        db.setDatabaseName(file);
    } else {
        static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        if (!settings.schema.isEmpty() && !identifier.match(settings.schema).hasMatch()) {
            setError(QStringLiteral("-1"), QStringLiteral("无效的模式名：%1").arg(settings.schema));
            return false;
        }
        int port = 5432;
        const QString host = hostPart(settings.servername, &port);
        db = QSqlDatabase::addDatabase(new PgDriver, m_name);
        db.setHostName(host);
        db.setPort(port);
        db.setDatabaseName(settings.database);
        db.setUserName(settings.user);
        db.setPassword(settings.password);
    }
    db.setConnectOptions(SessionProtocol(m_engine).connectOptions(wait, settings.connectTimeoutSeconds));
    db.setNumericalPrecisionPolicy(SessionProtocol(m_engine).numericalPrecision());
    if (!db.open()) {
        setError(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        return false;
    }
    m_connected = true;
    m_standingWait = wait;
    setBusyWait(db, wait); // SQLite: the clock-read wait instead of the driver's
    if (PgDriver *driver = pgDriver(db)) {
        // Statements kept on the session only where it is the server's own.
        driver->setNamedStatements(settings.directServer);
        setTransactionSettings(wait);
    }
    for (const QString &statement : SessionProtocol(m_engine).sessionSetup()) {
        if (!plain(statement)) {
            const auto code = sqldbcode;
            const auto text = sqlerrtext;
            disconnect();
            setError(code, text);
            return false;
        }
    }
    setOk(0, false);
    return true;
}

void Sqlca::disconnect()
{
    m_cache.clear();
    m_bulkTables.clear();
    m_schemaFacts.clear();
    if (m_connected && m_inTransaction)
        plain(QStringLiteral("ROLLBACK"));
    m_handleStatements.reset(); // (the ROLLBACK may run as one of them)
    if (m_connected) {
        {
            QSqlDatabase db = database();
            // The file alone holds every commit once the connection is gone,
            // also when a statement still open elsewhere keeps the engine
            // from closing the handle.
            checkpointLog(db);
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

void Sqlca::setTransactionSettings(int standingWaitMs)
{
    PgDriver *driver = pgDriver(database());
    if (!driver)
        return;
    std::vector<std::pair<QByteArray, QByteArray>> settings;
    for (const auto &[name, value] :
         SessionProtocol(m_engine).transactionSettings(standingWaitMs, m_settings.idleTransactionTimeoutMs, m_settings.schema))
        settings.emplace_back(name.toUtf8(), value.toUtf8());
    driver->setTransactionSettings(settings);
}

bool Sqlca::applyStandingWait()
{
    const int wait = standingWaitMs;
    if (m_standingWait == wait || m_inTransaction)
        return true;
    const QString statement = m_sql->busyTimeout(wait);
    if (statement.isEmpty())
        setTransactionSettings(wait); // PostgreSQL: with the next BEGIN
    else if (!plain(statement))
        return false;
    setBusyWait(database(), wait);
    m_standingWait = wait;
    return true;
}

} // namespace db
