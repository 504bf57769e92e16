#include "platform/db/Sqlca.h"

#include "cipher/Cipher.h"
#include "platform/db/EngineHandles.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <limits>

namespace db {

namespace {
constexpr int CacheLimit = 256;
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

// True when a value goes to the driver unchanged: anything but a text with
// trailing blanks, a date, a date-time or a Decimal.
bool bindsAsIs(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QString: {
        const auto &text = *static_cast<const QString *>(v.constData());
        return !Dialect::trimsOnBind(text);
    }
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return false;
    default:
        return v.userType() != qMetaTypeId<Decimal>() && !isAsRead(v);
    }
}

QVariant bindable(const Dialect &d, const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QString: {
        if (v.isNull())
            return v;
        return Dialect::bindText(v.toString());
    }
    case QMetaType::QDateTime:
        return d.bindDateTime(v.toDateTime());
    case QMetaType::QDate:
        return d.bindDate(v.toDate());
    default:
        if (v.userType() == qMetaTypeId<Decimal>())
            return d.bindDecimal(v.value<Decimal>());
        if (isAsRead(v))
            return asReadText(v);
        return v;
    }
}

enum class Kind { Read, Change, OtherWrite }; // Change: UPDATE or DELETE

// True when the statement may create, change or drop a table (its first
// word CREATE, ALTER or DROP).
bool changesTables(QStringView sql)
{
    const QStringView s = sql.trimmed();
    for (const char *word : {"CREATE", "ALTER", "DROP"})
        if (s.startsWith(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    return false;
}

// The kind of a statement by its first word, skipping blanks, parentheses
// and comments; allocates nothing (it runs for every statement).
Kind statementKind(QStringView sql)
{
    qsizetype i = 0;
    const qsizetype n = sql.size();
    for (;;) {
        while (i < n && (sql[i].isSpace() || sql[i] == u'('))
            ++i;
        if (i + 1 < n && sql[i] == u'-' && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
            continue;
        }
        if (i + 1 < n && sql[i] == u'/' && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        break;
    }
    qsizetype j = i;
    while (j < n && sql[j].isLetter())
        ++j;
    const QStringView word = sql.sliced(i, j - i);
    auto is = [&](const char *w) { return word.compare(QLatin1String(w), Qt::CaseInsensitive) == 0; };
    if (is("select") || is("with") || is("values") || is("show") || is("explain"))
        return Kind::Read;
    if (is("update") || is("delete"))
        return Kind::Change;
    return Kind::OtherWrite;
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

// ---------------------------------------------------------------- settings

QString ConnectionSettings::defaultSqliteFile()
{
    return platform::dataDir() + QStringLiteral("/ruvo.db");
}

ConnectionSettings ConnectionSettings::fromStore()
{
    using platform::Settings;
    namespace setting = platform::setting;
    ConnectionSettings s;
    s.engine = engineFromName(Settings::text(setting::Engine)).value_or(Engine::Sqlite);
    s.servername = Settings::text(setting::ServerName).trimmed();
    s.database = Settings::text(setting::Database).trimmed();
    const QString key = Settings::text(setting::CipherKey, cipher::builtinKey());
    s.user = cipher::decipher(key, Settings::text(setting::User)).value_or(QString());
    s.password = cipher::decipher(key, Settings::text(setting::Password)).value_or(QString());
    s.idleTransactionTimeoutMs = idleTransactionTimeoutFromStore();
    return s;
}

std::optional<ConnectionSettings> ConnectionSettings::fromServerText(const QString &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    ConnectionSettings s;
    s.engine = Engine::Postgres;
    QString host = QStringLiteral("127.0.0.1"), port = QStringLiteral("5432");
    for (const QString &part : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString key = part.section(u'=', 0, 0);
        const QString value = part.section(u'=', 1);
        if (key == QLatin1String("host"))
            host = value;
        else if (key == QLatin1String("port"))
            port = value;
        else if (key == QLatin1String("user"))
            s.user = value;
        else if (key == QLatin1String("password"))
            s.password = value;
        else if (key == QLatin1String("dbname"))
            s.database = value;
    }
    s.servername = host + u':' + port;
    return s;
}

// ---------------------------------------------------------------- rows

bool Rows::next()
{
    if (m_peeked) {
        m_peeked = false;
        return true;
    }
    return m_query && m_query->query->next();
}

QVariant Rows::value(int column) const
{
    return m_query ? m_query->query->value(column) : QVariant();
}

QVariant Rows::value(const QString &name) const
{
    return m_query ? m_query->query->value(name) : QVariant();
}

QString Rows::text(int column) const
{
    return value(column).toString();
}

int Rows::columnCount() const
{
    return m_query ? m_query->query->record().count() : 0;
}

QString Rows::columnName(int column) const
{
    return m_query ? m_query->query->record().fieldName(column) : QString();
}

bool Rows::isNull(int column) const
{
    return !m_query || m_query->query->isNull(column);
}

// ---------------------------------------------------------------- connection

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
    m_handleStatements.reset();
    if (m_connected) {
        if (m_inTransaction)
            plain(QStringLiteral("ROLLBACK"));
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

// ---------------------------------------------------------------- status

void Sqlca::setError(const QSqlError &e)
{
    QString code = e.nativeErrorCode();
    if (code.isEmpty())
        code = QStringLiteral("-1");
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.driverText().trimmed();
    setError(code, text);
}

void Sqlca::setError(const QString &code, const QString &text)
{
    m_explanation.clear();
    sqlcode = -1;
    sqldbcode = code;
    sqlerrtext = text;
    sqlnrows = 0;
    if (m_atomicDepth > 0 && !m_atomicFailed) {
        m_atomicFailed = true;
        m_atomicError = {sqlcode, sqldbcode, sqlerrtext};
    }
    checkEngine(false);
}

bool Sqlca::engineInTransaction() const
{
    if (!m_connected)
        return false;
    const QSqlDatabase db = database();
    if (m_dialect.isSqlite()) {
        sqlite3 *handle = sqliteHandle(db);
        return handle && !sqlite3_get_autocommit(handle);
    }
    PGconn *conn = pgHandle(db);
    if (!conn)
        return false;
    const PGTransactionStatusType status = PQtransactionStatus(conn);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

void Sqlca::checkEngine(bool restored)
{
    if (!m_inTransaction || m_ended || !m_connected)
        return;
    if (sqlcode < 0 && m_dialect.errorKind(sqldbcode) == Dialect::ErrorKind::Busy &&
        (m_unitDepth > 0 || m_atomicDepth > 0)) {
        // A wait for another client ran out: the unit ends with it, and no
        // later statement waits again.
        m_ended = true;
        m_endedBusy = true;
        m_endedStatus = {sqlcode, sqldbcode, sqlerrtext};
        return;
    }
    bool ended = false;
    if (m_dialect.isSqlite()) {
        ended = !engineInTransaction();
    } else {
        PGconn *conn = pgHandle(database());
        const PGTransactionStatusType status = conn ? PQtransactionStatus(conn) : PQTRANS_UNKNOWN;
        // After a failure the transaction is aborted until a savepoint is
        // rolled back to; one still aborted after that is lost.
        ended = status == PQTRANS_IDLE || status == PQTRANS_UNKNOWN || (restored && status == PQTRANS_INERROR);
    }
    if (ended)
        markEnded();
}

void Sqlca::markEnded()
{
    if (!m_transactionHasWork && m_atomicDepth == 0) {
        // A transaction the first statement opened and the engine ended with
        // it held nothing: there is nothing to lose, and no unit to fail.
        if (engineInTransaction())
            plain(QStringLiteral("ROLLBACK"));
        m_inTransaction = false;
        endDeadline();
        return;
    }
    m_ended = true;
    m_endedBusy = false;
    m_endedStatus = {sqlcode, sqldbcode, sqlerrtext};
    m_explanation = NothingStoredText;
}

bool Sqlca::usable()
{
    if (!m_ended)
        return true;
    sqlcode = m_endedStatus.sqlcode;
    sqldbcode = m_endedStatus.sqldbcode;
    sqlerrtext = m_endedStatus.sqlerrtext;
    sqlnrows = 0;
    m_explanation = m_endedBusy ? QString() : NothingStoredText;
    if (m_atomicDepth > 0 && !m_atomicFailed) {
        m_atomicFailed = true;
        m_atomicError = m_endedStatus;
    }
    return false;
}

void Sqlca::dropEnded()
{
    m_ended = false;
    if (engineInTransaction())
        plain(QStringLiteral("ROLLBACK")); // PostgreSQL's aborted transaction
    m_inTransaction = false;
    m_transactionHasWork = false;
    endDeadline();
    sqlcode = m_endedStatus.sqlcode;
    sqldbcode = m_endedStatus.sqldbcode;
    sqlerrtext = m_endedStatus.sqlerrtext;
    sqlnrows = 0;
    m_explanation = m_endedBusy ? QString() : NothingStoredText;
}

void Sqlca::startDeadline()
{
    m_deadline.setRemainingTime(std::max(1, m_standingWait));
    m_waitSet = m_standingWait;
}

void Sqlca::endDeadline()
{
    if (m_waitSet != m_standingWait && m_dialect.isSqlite() && m_connected) {
        if (sqlite3 *handle = sqliteHandle(database()))
            sqlite3_busy_timeout(handle, m_standingWait);
    }
    m_waitSet = m_standingWait; // (PostgreSQL's SET LOCAL ends with the transaction)
}

int Sqlca::waitLeft(int waitMs) const
{
    if (!m_inTransaction)
        return waitMs;
    return int(std::clamp<qint64>(m_deadline.remainingTime(), 1, std::max(1, waitMs)));
}

void Sqlca::boundWait()
{
    if (!m_inTransaction || m_ended || !m_connected)
        return;
    const int left = int(std::clamp<qint64>(m_deadline.remainingTime(), 1, std::max(1, m_standingWait)));
    // Set again once the time left has fallen by a twentieth of the bound
    // (at least 100 ms) below what is set: a few statements an action.
    const int slack = std::max(100, m_standingWait / 20);
    if (m_waitSet - left < slack && left > 1)
        return;
    if (left == m_waitSet)
        return;
    if (m_dialect.isSqlite()) {
        if (sqlite3 *handle = sqliteHandle(database()))
            sqlite3_busy_timeout(handle, left);
    } else {
        QSqlQuery q(database());
        if (!q.exec(m_dialect.lockWait(left)))
            return;
    }
    m_waitSet = left;
}

void Sqlca::fail(const QString &code, const QString &text)
{
    setError(code, text);
    if (m_atomicDepth > 0)
        m_atomicError = {sqlcode, sqldbcode, sqlerrtext};
}

QVariant Sqlca::bindValue(const QVariant &v) const
{
    return bindsAsIs(v) ? v : bindable(m_dialect, v);
}

void Sqlca::setOk(qint64 rows, bool noRow)
{
    m_explanation.clear();
    sqlcode = noRow ? 100 : 0;
    sqldbcode = QStringLiteral("0");
    sqlerrtext.clear();
    sqlnrows = rows;
}

const QString Sqlca::BusyText = QStringLiteral("其他用户正在处理这些数据，请稍后再试！");
const QString Sqlca::ConnectionLostText =
    QStringLiteral("与数据库的连接已断开，请检查网络和数据库服务器，然后重新启动本系统！");
const QString Sqlca::NothingStoredText = QStringLiteral("数据库中止了本次操作，本次操作的数据均未保存！");
const QString Sqlca::ErrorTitle = QStringLiteral("数据库错误");

void Sqlca::explain(const QString &sentence)
{
    m_explanation = sentence;
}

QString Sqlca::errorMessage() const
{
    const QString detail =
        sqlerrtext.isEmpty() ? QString() : QStringLiteral("错误号：") + sqldbcode + u'\n' + sqlerrtext;
    if (sqlcode >= 0)
        return detail;
    auto above = [&](const QString &sentence) { return detail.isEmpty() ? sentence : sentence + u'\n' + detail; };
    if (!m_explanation.isEmpty())
        return above(m_explanation);
    // A connection the driver has closed after a failure (the server ended
    // the session, the network dropped it) answers every later statement
    // with a bare -1.
    const bool gone = m_connected && !database().isOpen();
    switch (gone ? Dialect::ErrorKind::ConnectionLost : m_dialect.errorKind(sqldbcode)) {
    case Dialect::ErrorKind::Busy:
        return above(BusyText);
    case Dialect::ErrorKind::ConnectionLost:
        return above(ConnectionLostText);
    case Dialect::ErrorKind::Other:
        break;
    }
    return detail;
}

void Sqlca::showError(QWidget *parent) const
{
    platform::messageBox(ErrorTitle, errorMessage(), platform::Icon::StopSign,
                         platform::Buttons::Ok, 1, parent);
}

// ---------------------------------------------------------------- statements

bool Sqlca::isReadOnly(const QString &sql)
{
    return statementKind(sql) == Kind::Read;
}

bool Sqlca::plain(const QString &sql)
{
    // Once the engine has ended the transaction only its end is sent: a
    // savepoint now would open a transaction of its own.
    if (m_ended && sql != QLatin1String("ROLLBACK"))
        return usable();
    if (sql.startsWith(QLatin1String("ROLLBACK TO")))
        m_waitSet = std::numeric_limits<int>::max(); // a bound set inside the savepoint is undone with it
    QSqlQuery q(database());
    if (!q.exec(sql)) {
        setError(q.lastError());
        return false;
    }
    return true;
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

bool Sqlca::ensureTransaction()
{
    if (m_inTransaction)
        return true;
    if (!applyStandingWait())
        return false;
    startDeadline();
    if (!plain(m_dialect.isSqlite() ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN")))
        return false;
    m_inTransaction = true;
    m_transactionHasWork = false;
    ++m_transactionSerial;
    return true;
}

bool Sqlca::forwardOnly() const
{
    // PostgreSQL's driver streams forward-only results row by row and drops
    // the rest of them when another statement runs on the connection (a
    // savepoint release, an update inside a read loop). Its results are
    // therefore fetched whole; SQLite steps its statements independently.
    return m_dialect.isSqlite();
}

std::shared_ptr<QSqlQuery> Sqlca::prepared(const QString &sql)
{
    auto it = m_cache.find(sql);
    if (it != m_cache.end() && it.value().use_count() == 1) {
        it.value()->finish();
        return it.value();
    }
    auto q = std::make_shared<QSqlQuery>(database());
    q->setForwardOnly(forwardOnly());
    if (!q->prepare(sql)) {
        setError(q->lastError());
        return {};
    }
    if (it == m_cache.end()) {
        if (m_cache.size() >= CacheLimit) {
            // Drop the entries nobody holds.
            for (auto c = m_cache.begin(); c != m_cache.end();)
                c = c.value().use_count() == 1 ? m_cache.erase(c) : std::next(c);
        }
        m_cache.insert(sql, q);
    }
    return q;
}

Rows Sqlca::exec(const QString &sql, const Params &params)
{
    Rows rows;
    if (!m_connected) {
        setError(QStringLiteral("-1"), QStringLiteral("未连接数据库"));
        return rows;
    }
    if (!usable())
        return rows;
    const Kind kind = statementKind(sql);
    const bool read = kind == Kind::Read;
    if (kind == Kind::OtherWrite && !m_bulkTables.isEmpty() && changesTables(sql))
        m_bulkTables.clear(); // a table may have changed its columns
    if (!read && !ensureTransaction())
        return rows;
    boundWait();
    const bool pg = m_dialect.isPostgres();
    const bool savepoint = pg && m_inTransaction && m_transactionHasWork && m_atomicDepth == 0;
    if (savepoint && !plain(QStringLiteral("SAVEPOINT ruvo_stmt")))
        return rows;

    // Statements with values are prepared once and kept; the others (set-up,
    // fixed statements) run directly, as PostgreSQL prepares no DDL.
    std::shared_ptr<QSqlQuery> q;
    bool ok = false;
    if (params.isEmpty()) {
        q = std::make_shared<QSqlQuery>(database());
        q->setForwardOnly(forwardOnly());
        ok = q->exec(sql);
        if (!ok)
            setError(q->lastError());
    } else if ((q = prepared(sql))) {
        for (const auto &v : params) {
            if (bindsAsIs(v))
                q->addBindValue(v);
            else
                q->addBindValue(bindable(m_dialect, v));
        }
        ok = q->exec();
        if (!ok)
            setError(q->lastError());
    }
    if (!ok) {
        const Status failed{sqlcode, sqldbcode, sqlerrtext};
        if (q)
            q->finish();
        if (savepoint && !m_ended) {
            plain(QStringLiteral("ROLLBACK TO SAVEPOINT ruvo_stmt"));
            plain(QStringLiteral("RELEASE SAVEPOINT ruvo_stmt"));
            checkEngine(true);
        } else if (pg && m_inTransaction && !m_ended && !m_transactionHasWork && m_atomicDepth == 0) {
            // The transaction held nothing yet; PostgreSQL has aborted it.
            plain(QStringLiteral("ROLLBACK"));
            m_inTransaction = false;
            endDeadline();
        }
        sqlcode = failed.sqlcode;
        sqldbcode = failed.sqldbcode;
        sqlerrtext = failed.sqlerrtext;
        return rows;
    }
    if (savepoint && !plain(QStringLiteral("RELEASE SAVEPOINT ruvo_stmt")))
        return rows;

    rows.m_query = std::make_shared<Rows::Lease>();
    rows.m_query->query = q;
    rows.m_ok = true;
    if (q->isSelect()) {
        const int size = q->size();
        if (size >= 0) {
            setOk(size, size == 0);
        } else {
            // The driver does not know the size: look at the first row; the
            // first next() of the caller then stays on it.
            const bool any = q->next();
            setOk(any ? 1 : 0, !any);
            rows.m_peeked = any;
        }
    } else {
        const int n = q->numRowsAffected();
        const bool noRow = n == 0 && kind == Kind::Change;
        setOk(std::max(n, 0), noRow);
        if (m_inTransaction)
            m_transactionHasWork = true;
    }
    return rows;
}

Rows Sqlca::execNamed(const QString &sql, const NamedParams &params)
{
    // Named values go in by name; the statement is prepared the same way.
    if (!m_connected) {
        setError(QStringLiteral("-1"), QStringLiteral("未连接数据库"));
        return {};
    }
    // Translate to positional values in the order the names appear.
    QVariantList positional;
    QString text;
    text.reserve(sql.size());
    bool quoted = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == u'\'') {
            quoted = !quoted;
            text += c;
            continue;
        }
        if (!quoted && c == u':' && i + 1 < sql.size() && (sql[i + 1].isLetter() || sql[i + 1] == u'_') &&
            (i == 0 || sql[i - 1] != u':')) {
            qsizetype j = i + 1;
            while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            bool found = false;
            for (const auto &[n, v] : params) {
                if (n == name || n == u':' + name) {
                    positional << v;
                    found = true;
                    break;
                }
            }
            if (!found) {
                setError(QStringLiteral("-1"), QStringLiteral("缺少参数：%1").arg(name));
                return {};
            }
            text += u'?';
            i = j - 1;
            continue;
        }
        text += c;
    }
    return exec(text, positional);
}

std::optional<QVariant> Sqlca::scalar(const QString &sql, const Params &params)
{
    Rows r = exec(sql, params);
    if (!r.ok() || !r.next())
        return std::nullopt;
    return r.value(0);
}

bool Sqlca::run(const QString &sql, const Params &params)
{
    return exec(sql, params).ok();
}

bool Sqlca::atomic(const std::function<bool()> &work)
{
    if (!m_connected) {
        setError(QStringLiteral("-1"), QStringLiteral("未连接数据库"));
        return false;
    }
    if (!usable())
        return false;
    const bool startedHere = !m_inTransaction;
    if (!ensureTransaction())
        return false;
    QString savepoint;
    if (!startedHere) {
        savepoint = QStringLiteral("ruvo_atomic_%1").arg(++m_savepointSerial);
        if (!plain(QStringLiteral("SAVEPOINT ") + savepoint))
            return false;
    }
    const bool outerFailed = m_atomicFailed;
    m_atomicFailed = false;
    ++m_atomicDepth;
    bool ok = work();
    --m_atomicDepth;
    ok = ok && !m_atomicFailed;
    const Status failure = m_atomicFailed ? m_atomicError : Status{sqlcode, sqldbcode, sqlerrtext};
    m_atomicFailed = outerFailed;
    if (ok) {
        if (!savepoint.isEmpty() && !plain(QStringLiteral("RELEASE SAVEPOINT ") + savepoint))
            return false;
        m_transactionHasWork = true;
        return true;
    }
    if (m_ended) {
        // The engine ended the transaction: only its end is left, by the
        // unit that began it.
        if (startedHere)
            dropEnded();
        else
            usable();
        if (m_atomicDepth > 0 && !m_atomicFailed) {
            m_atomicFailed = true;
            m_atomicError = m_endedStatus;
        }
        return false;
    }
    if (!savepoint.isEmpty()) {
        plain(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
        plain(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
        checkEngine(true);
    } else {
        plain(QStringLiteral("ROLLBACK"));
        m_inTransaction = false;
        endDeadline();
        m_transactionHasWork = false;
    }
    const QString explanation = m_ended ? NothingStoredText : QString();
    sqlcode = failure.sqlcode;
    sqldbcode = failure.sqldbcode;
    sqlerrtext = failure.sqlerrtext;
    m_explanation = explanation;
    if (m_atomicDepth > 0 && !m_atomicFailed && sqlcode < 0) {
        m_atomicFailed = true;
        m_atomicError = failure;
    }
    return false;
}

bool Sqlca::begin()
{
    if (!m_connected) {
        setError(QStringLiteral("-1"), QStringLiteral("未连接数据库"));
        return false;
    }
    return ensureTransaction();
}

bool Sqlca::commit()
{
    if (!m_connected) {
        setError(QStringLiteral("-1"), QStringLiteral("未连接数据库"));
        return false;
    }
    if (m_inTransaction && !m_ended && !engineInTransaction()) {
        // Ended by the engine without a failure seen here.
        setError(QStringLiteral("-1"), QStringLiteral("数据库已结束本次事务"));
        markEnded();
    }
    if (!m_inTransaction) {
        setOk(0, false);
        return true;
    }
    if (m_ended) {
        dropEnded();
        return false;
    }
    m_inTransaction = false;
    m_transactionHasWork = false;
    endDeadline();
    if (!plain(QStringLiteral("COMMIT"))) {
        const Status failed{sqlcode, sqldbcode, sqlerrtext};
        plain(QStringLiteral("ROLLBACK"));
        sqlcode = failed.sqlcode;
        sqldbcode = failed.sqldbcode;
        sqlerrtext = failed.sqlerrtext;
        return false;
    }
    m_committedSerial = m_transactionSerial;
    setOk(0, false);
    return true;
}

bool Sqlca::rollback()
{
    if (m_ended) {
        dropEnded();
        return true;
    }
    if (!m_connected || !m_inTransaction) {
        m_inTransaction = false;
        return m_connected;
    }
    m_inTransaction = false;
    endDeadline();
    m_transactionHasWork = false;
    const Status keep{sqlcode, sqldbcode, sqlerrtext};
    const bool ok = plain(QStringLiteral("ROLLBACK"));
    sqlcode = keep.sqlcode;
    sqldbcode = keep.sqldbcode;
    sqlerrtext = keep.sqlerrtext;
    return ok;
}

QString Sqlca::serverTimeText()
{
    auto v = scalar(m_dialect.serverTimeQuery());
    return v ? v->toString() : QString();
}

} // namespace db
