// The statements: values put into the form the engine binds, prepared statements kept, each statement run.
#include "platform/db/Sqlca.h"
#include "platform/db/session/SessionProtocol.h"

#include "platform/db/EngineHandles.h"
#include "platform/db/IntegerRows.h"
#include "platform/db/pg/PgDriver.h"

#include <QSqlError>
#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace db {

namespace {
constexpr int CacheLimit = 256;

// True when a value goes to the driver unchanged: anything but a text with
// trailing blanks, a date, a date-time or a Decimal.
bool bindsAsIs(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QString: {
        const auto &text = *static_cast<const QString *>(v.constData());
        return !ValueCodec::trimsOnBind(text);
    }
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return false;
    default:
        return v.userType() != qMetaTypeId<Decimal>() && !isAsRead(v);
    }
}

QVariant bindable(const ValueCodec &d, const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QString: {
        if (v.isNull())
            return v;
        return ValueCodec::bindText(v.toString());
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

// Change: UPDATE or DELETE; Session: a setting of the connection (SET,
// PRAGMA), which writes no rows and needs no unit.
enum class Kind { Read, Change, OtherWrite, Session };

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
    if (is("set") || is("pragma") || is("reset"))
        return Kind::Session;
    return Kind::OtherWrite;
}

// SQLite's statement behind a prepared query of its driver; null on
// another driver.
sqlite3_stmt *sqliteStatement(const QSqlQuery &q)
{
    const QVariant handle = q.result() ? q.result()->handle() : QVariant();
    return qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0 ? *static_cast<sqlite3_stmt *const *>(handle.constData())
                                                            : nullptr;
}

// True when PostgreSQL's command tag is that of a read.
bool readTag(QByteArrayView tag)
{
    for (const char *word : {"SELECT", "SHOW", "EXPLAIN"}) {
        const QByteArrayView w(word);
        if (tag.startsWith(w) && (tag.size() == w.size() || tag[w.size()] == ' '))
            return true;
    }
    return false;
}
} // namespace

namespace {
thread_local std::function<void(const QString &)> statementWatch;
} // namespace

void setStatementWatch(std::function<void(const QString &sql)> watch)
{
    statementWatch = std::move(watch);
}

void watchStatement(const QString &sql)
{
    if (statementWatch) [[unlikely]]
        statementWatch(sql);
}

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
    // On SQLite the statements that begin and end every transaction run on
    // the connection's own handle, each prepared once for the connection.
    if (m_engine == Engine::Sqlite && (sql == QLatin1String("BEGIN IMMEDIATE") || sql == QLatin1String("COMMIT") ||
                                 sql == QLatin1String("ROLLBACK") || sql == QLatin1String("BEGIN"))) {
        sqlite3 *db = sqliteHandle(database());
        if (sqlite3_stmt *stmt = db ? keptStatement(db, sql, m_handleStatements) : nullptr) {
            const int stepped = sqlite3_step(stmt);
            const int rc = sqlite3_reset(stmt); // the step's own error code after a failure
            if (stepped == SQLITE_DONE || stepped == SQLITE_ROW)
                return true;
            setError(QString::number(rc), QString::fromUtf16(static_cast<const char16_t *>(sqlite3_errmsg16(db))));
            return false;
        }
    }
    if (sql == QLatin1String("COMMIT") || sql == QLatin1String("ROLLBACK")) {
        if (PgDeferred *held = (m_engine == Engine::Postgres) ? pgDeferred(database()) : nullptr) {
            // A transaction whose opening never left has nothing on the
            // server to end; one rolled back needs nothing held back for it.
            if (held->openingHeld() || sql == QLatin1String("ROLLBACK")) {
                const bool opened = !held->openingHeld();
                held->drop();
                if (!opened)
                    return true;
            }
        }
    }
    QSqlQuery q(database());
    if (!q.exec(sql)) {
        setError(q.lastError());
        return false;
    }
    return true;
}

bool Sqlca::later(const QString &sql, bool opening)
{
    PgDeferred *held = (m_engine == Engine::Postgres) ? pgDeferred(database()) : nullptr;
    // (A connection already known lost fails the command at once.)
    if (!held || !database().isOpen())
        return plain(sql);
    if (m_ended)
        return usable();
    if (sql.startsWith(QLatin1String("ROLLBACK TO")))
        m_waitSet = std::numeric_limits<int>::max(); // a bound set inside the savepoint is undone with it
    held->defer(sql.toUtf8(), opening);
    return true;
}

bool Sqlca::writeOutsideUnit(const QString &sql)
{
    // Every write belongs to a unit of Transaction: one run outside any is a
    // fault of the caller, never a transaction begun here that nothing ends.
    Q_ASSERT_X(false, "db::Sqlca", qPrintable(QStringLiteral("write outside a transaction: ") + sql.left(120)));
    qWarning("db::Sqlca: write outside a transaction: %s", qPrintable(sql.left(120)));
    setError(QStringLiteral("-1"), QStringLiteral("程序错误：写入数据库的语句不在事务中，没有执行"));
    return false;
}

bool Sqlca::forwardOnly() const
{
    return SessionProtocol(m_engine).forwardOnlyResults();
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
    if (statementWatch) [[unlikely]]
        statementWatch(sql);
    Rows rows;
    if (!m_connected) {
        setError(QStringLiteral("-1"), QStringLiteral("未连接数据库"));
        return rows;
    }
    if (!usable())
        return rows;
    const Kind kind = statementKind(sql);
    const bool read = kind == Kind::Read;
    if (kind == Kind::OtherWrite && (!m_bulkTables.isEmpty() || !m_schemaFacts.isEmpty()) && changesTables(sql)) {
        m_bulkTables.clear(); // a table may have changed its columns
        m_schemaFacts.clear();
    }
    if (!read && kind != Kind::Session && !m_inTransaction) {
        writeOutsideUnit(sql);
        return rows;
    }
    if (!m_inTransaction && !applyStandingWait()) // (a read alone takes it with its BEGIN)
        return rows;
    boundWait();
    const bool aborts = SessionProtocol(m_engine).failureAbortsTransaction();
    const bool savepoint = aborts && m_inTransaction && m_transactionHasWork && m_atomicDepth == 0;

    // Statements with values are prepared once and kept; the others (set-up,
    // fixed statements) are prepared for this run alone. Either way the
    // text is one statement: SQLite's driver refuses a second one, and
    // PostgreSQL's server refuses one sent with values apart (which the
    // driver does for every prepared text).
    std::shared_ptr<QSqlQuery> q;
    if (params.isEmpty()) {
        q = std::make_shared<QSqlQuery>(database());
        q->setForwardOnly(forwardOnly());
        if (!q->prepare(sql)) {
            setError(q->lastError());
            return rows;
        }
    } else {
        q = prepared(sql);
        if (!q)
            return rows;
    }
    // Whether the statement writes is the engine's answer, not its first
    // word: SQLite tells it of the prepared statement; PostgreSQL runs a
    // read outside a unit alone in a transaction that only reads (in the
    // same round trip), so that the server refuses a write, and its command
    // tag says what ran.
    bool writes = false;
    const bool alone = read && !m_inTransaction;
    if (m_engine == Engine::Sqlite) {
        sqlite3_stmt *stmt = sqliteStatement(*q);
        writes = !stmt || (!sqlite3_stmt_readonly(stmt) && sqlite3_stmt_isexplain(stmt) == 0);
        if (alone && writes) {
            q->finish();
            writeOutsideUnit(sql);
            return rows;
        }
    }
    const bool guarded = alone && readOnlyAlone(*q);
    // The statement's savepoint goes out with it and its release, in one
    // round trip, where the driver can send them so (PgDriver).
    const bool batched = savepoint && underSavepoint(*q, "ruvo_stmt");
    if (savepoint && !batched && !later(QStringLiteral("SAVEPOINT ruvo_stmt")))
        return rows;
    for (const auto &v : params) {
        if (bindsAsIs(v))
            q->addBindValue(v);
        else
            q->addBindValue(bindable(m_values, v));
    }
    bool ok = q->exec();
    if (!ok && failedStep(*q) == SavepointStep::Deferred) {
        // What the unit held back for this statement (its opening, a
        // group's savepoint) failed and the statement did not run: the
        // unit's transaction is no longer what the unit built, and nothing
        // of it is to be stored.
        setError(q->lastError());
        q->finish();
        const Status failed{sqlcode, sqldbcode, sqlerrtext};
        if (m_inTransaction && !m_ended) {
            m_transactionHasWork = true;
            markEnded();
            // A lost connection or a wait that ran out says its own sentence.
            const bool gone = !database().isOpen() || errorKind(m_engine, failed.sqldbcode) != ErrorKind::Other;
            if (gone && m_ended) {
                m_endedBusy = true;
                m_explanation.clear();
            }
        }
        sqlcode = failed.sqlcode;
        sqldbcode = failed.sqldbcode;
        sqlerrtext = failed.sqlerrtext;
        return rows;
    }
    if (!ok) {
        setError(q->lastError());
        if (guarded && sqldbcode == QLatin1String("25006")) {
            q->finish();
            writeOutsideUnit(sql);
            return rows;
        }
    } else if (m_engine == Engine::Postgres) {
        writes = !readTag(commandTag(*q));
        if (alone && writes) {
            q->finish();
            writeOutsideUnit(sql);
            return rows;
        }
    }
    const SavepointStep step = batched ? failedStep(*q) : SavepointStep::None;
    if (!ok && step != SavepointStep::None && step != SavepointStep::Statement) {
        // As when the savepoint or its release is sent alone; a statement
        // not sent at all left the transaction as it was.
        q->finish();
        return rows;
    }
    if (!ok) {
        const Status failed{sqlcode, sqldbcode, sqlerrtext};
        q->finish();
        if (savepoint && !m_ended) {
            // Undone with the next statement's round trip.
            later(QStringLiteral("ROLLBACK TO SAVEPOINT ruvo_stmt"));
            later(QStringLiteral("RELEASE SAVEPOINT ruvo_stmt"));
            checkEngine(true);
        } else if (aborts && m_inTransaction && !m_ended && !m_transactionHasWork && m_atomicDepth == 0) {
            // The transaction held nothing yet; the engine has aborted it.
            plain(QStringLiteral("ROLLBACK"));
            m_inTransaction = false;
            endDeadline();
        }
        sqlcode = failed.sqlcode;
        sqldbcode = failed.sqldbcode;
        sqlerrtext = failed.sqlerrtext;
        return rows;
    }
    if (savepoint && !batched && !plain(QStringLiteral("RELEASE SAVEPOINT ruvo_stmt")))
        return rows;

    rows.m_query = std::make_shared<Rows::Lease>();
    rows.m_query->query = q;
    rows.m_ok = true;
    if (writes && m_inTransaction)
        m_transactionHasWork = true;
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

QVariant Sqlca::bindValue(const QVariant &v) const
{
    return bindsAsIs(v) ? v : bindable(m_values, v);
}

QString Sqlca::serverTimeText()
{
    auto v = scalar(m_sql->serverTimeQuery());
    return v ? v->toString() : QString();
}

} // namespace db
