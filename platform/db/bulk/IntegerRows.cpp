#include "platform/db/IntegerRows.h"

#include "platform/db/ReadAhead.h"

#include "platform/db/Bulk.h"
#include "platform/db/EngineHandles.h"
#include "platform/db/pg/PgPipeline.h"
#include "platform/db/session/SessionProtocol.h"

#include <QHash>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace db {

namespace {

sqlite3 *handleOf(const Sqlca &sqlca)
{
    return sqlca.engine() == Engine::Sqlite ? sqliteHandle(sqlca.database()) : nullptr;
}

// The statements of one connection, by their text.
struct Statements {
    static constexpr int Limit = 32;
    QHash<QString, sqlite3_stmt *> byText;
    ~Statements()
    {
        for (sqlite3_stmt *stmt : std::as_const(byText))
            sqlite3_finalize(stmt);
    }
};

// Leaves a statement ready for its next use, its values dropped.
struct Reset {
    sqlite3_stmt *stmt;
    ~Reset()
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

} // namespace

bool IntegerRows::read(Sqlca &sqlca, const QString &sql, const Params &params, int columns)
{
    m_columns = columns;
    m_values.clear();
    if (!sqlca.usable()) // a unit that did not begin, a transaction the engine ended
        return false;
    if (readByHandle(sqlca, sql, params))
        return true;
    m_values.clear();
    // A read sent ahead with others (ReadAhead) is taken where it is held.
    if (sqlca.isConnected() && sqlca.engine() == Engine::Postgres && !ReadAhead::holds(sqlca, sql, params)) {
        // Prepared once on the session and read straight from libpq's
        // result, as a pipeline of one statement; inside a transaction of
        // the Sqlca the driver's way.
        PgPipeline pipeline(sqlca);
        if (pipeline.usable()) {
            pipeline.add(sql, params);
            if (!pipeline.run())
                return false;
            if (pipeline.integers(0, *this, columns))
                return true;
            m_values.clear();
        }
    }
    Rows rows = sqlca.exec(sql, params);
    if (sqlca.sqlcode < 0)
        return false;
    while (rows.next())
        for (int c = 0; c < columns; ++c)
            m_values.push_back(rows.isNull(c) ? std::nullopt : std::optional<qint64>(rows.value(c).toLongLong()));
    return true;
}

sqlite3_stmt *keptStatement(sqlite3 *db, const QString &sql, std::shared_ptr<void> &slot)
{
    if (!slot)
        slot = std::make_shared<Statements>();
    auto &cache = *static_cast<Statements *>(slot.get());
    sqlite3_stmt *stmt = cache.byText.value(sql);
    if (stmt)
        return stmt;
    if (sqlite3_prepare16_v2(db, sql.utf16(), int(sql.size() * sizeof(QChar)), &stmt, nullptr) != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    if (cache.byText.size() >= Statements::Limit) {
        for (sqlite3_stmt *old : std::as_const(cache.byText))
            sqlite3_finalize(old);
        cache.byText.clear();
    }
    cache.byText.insert(sql, stmt);
    return stmt;
}

namespace {

// Binds values from… as parameters 1…; false when one is of a type bound
// here otherwise than the driver would (then nothing is run this way).
bool bindValues(sqlite3_stmt *stmt, const Params &params, qsizetype from, int count)
{
    for (int i = 0; i < count; ++i) {
        const QVariant &v = params[from + i];
        int rc = SQLITE_ERROR;
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            rc = v.isNull() ? sqlite3_bind_null(stmt, i + 1) : sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
            break;
        case QMetaType::QString: {
            // As the driver binds it: a text ending in a space goes the
            // driver's way, which trims it.
            // (The values outlive the statement's use: bound in place.)
            const auto &text = *static_cast<const QString *>(v.constData());
            if (v.isNull() || ValueCodec::trimsOnBind(text))
                return false;
            rc = sqlite3_bind_text16(stmt, i + 1, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_STATIC);
            break;
        }
        default:
            return false;
        }
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

bool bindable(const Params &params)
{
    for (const QVariant &v : params) {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            break;
        case QMetaType::QString: {
            const QString text = v.toString();
            if (v.isNull() || ValueCodec::trimsOnBind(text))
                return false;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

} // namespace

bool IntegerRows::readByHandle(Sqlca &sqlca, const QString &sql, const Params &params)
{
    sqlite3 *db = sqlca.isConnected() ? handleOf(sqlca) : nullptr;
    if (!db)
        return false;
    sqlite3_stmt *stmt = keptStatement(db, sql, sqlca.m_handleStatements);
    if (!stmt)
        return false;
    const Reset reset{stmt};
    // Only what the engine judges a read runs here; anything else goes the
    // statement path, which knows the rules of a write.
    if (!sqlite3_stmt_readonly(stmt) || sqlite3_column_count(stmt) != m_columns || sqlite3_bind_parameter_count(stmt) != params.size() ||
        !bindValues(stmt, params, 0, int(params.size())))
        return false;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        for (int c = 0; c < m_columns; ++c)
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER: m_values.emplace_back(sqlite3_column_int64(stmt, c)); break;
            case SQLITE_NULL: m_values.emplace_back(std::nullopt); break;
            default: return false;
            }
    return rc == SQLITE_DONE;
}

bool storeRows(Sqlca &sqlca, const std::function<EachRow()> &eachRow, const std::function<StoreStatements()> &setBased)
{
    if (SessionProtocol(sqlca.engine()).storesRowByRow()) {
        const EachRow rows = eachRow();
        return writeEachRow(sqlca, rows.sql, rows.params, rows.width);
    }
    for (const auto &[sql, params] : setBased())
        if (!sqlca.run(sql, params))
            return false;
    return true;
}

bool writeEachRow(Sqlca &sqlca, const QString &sql, const Params &params, int width)
{
    if (width < 1 || params.size() % width != 0) {
        sqlca.fail(QStringLiteral("-1"), QStringLiteral("Parameter count mismatch"));
        return false;
    }
    const int rows = int(params.size() / width);
    auto conflict = [&] {
        sqlca.fail(QStringLiteral("-3"), Bulk::conflictText());
        return false;
    };
    sqlite3 *db = sqlca.isConnected() && sqlca.inTransaction() ? handleOf(sqlca) : nullptr;
    sqlite3_stmt *stmt = db && bindable(params) ? keptStatement(db, sql, sqlca.m_handleStatements) : nullptr;
    if (!stmt || sqlite3_bind_parameter_count(stmt) != width) {
        for (int r = 0; r < rows; ++r) {
            if (!sqlca.run(sql, params.mid(qsizetype(r) * width, width)))
                return false;
            if (sqlca.sqlnrows != 1)
                return conflict();
        }
        return true;
    }
    const Reset reset{stmt};
    for (int r = 0; r < rows; ++r) {
        sqlite3_reset(stmt);
        int rc = bindValues(stmt, params, qsizetype(r) * width, width) ? sqlite3_step(stmt) : SQLITE_MISUSE;
        if (rc != SQLITE_DONE) {
            // The statement's own error: reset() gives its specific code.
            if (rc == SQLITE_ERROR || rc == SQLITE_CONSTRAINT)
                rc = sqlite3_reset(stmt);
            sqlca.setError(QString::number(rc),
                           QString::fromUtf16(static_cast<const char16_t *>(sqlite3_errmsg16(db))));
            return false;
        }
        if (sqlite3_changes(db) != 1)
            return conflict();
    }
    return true;
}

} // namespace db
