/*
 * Reads whole-number rows into one flat vector, trying SQLite's own handle first. That path takes
 * a prepared statement from a store kept on the Sqlca, binds the values, steps through the rows
 * and resets the statement for its next use. Whatever it can't handle makes it return false, and
 * the same statement then runs again through Sqlca::exec, which supplies the rows or the error
 * status.
 */
#include "platform/db/IntegerRows.h"

#include <QHash>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace db {

namespace {

sqlite3 *handleOf(const Sqlca &sqlca)
{
    if (sqlca.engine() != Engine::Sqlite)
        return nullptr;
    const QSqlDriver *driver = sqlca.database().driver();
    if (!driver)
        return nullptr;
    const QVariant handle = driver->handle();
    // The type name is checked before the cast because constData() is untyped; another driver's
    // handle would be read as a wrong pointer.
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// The statements of one connection, by their text.
struct Statements {
    static constexpr int Limit = 32;
    QHash<QString, sqlite3_stmt *> byText;
    // SQLite statements must be finalized before their connection closes, so the store has to go
    // first.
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
    if (readByHandle(sqlca, sql, params))
        return true;
    // The handle may have failed after some rows; without this they would stand ahead of those
    // exec returns.
    m_values.clear();
    Rows rows = sqlca.exec(sql, params);
    if (sqlca.sqlcode < 0)
        return false;
    while (rows.next())
        for (int c = 0; c < columns; ++c)
            m_values.push_back(rows.isNull(c) ? std::nullopt : std::optional<qint64>(rows.value(c).toLongLong()));
    return true;
}

bool IntegerRows::readByHandle(Sqlca &sqlca, const QString &sql, const Params &params)
{
    sqlite3 *db = sqlca.isConnected() ? handleOf(sqlca) : nullptr;
    if (!db)
        return false;
    // Held as shared_ptr<void>, yet make_shared remembers the real type, so ~Statements() still
    // runs.
    if (!sqlca.m_handleStatements)
        sqlca.m_handleStatements = std::make_shared<Statements>();
    auto &cache = *static_cast<Statements *>(sqlca.m_handleStatements.get());
    sqlite3_stmt *stmt = cache.byText.value(sql);
    if (!stmt) {
        if (sqlite3_prepare16_v2(db, sql.utf16(), int(sql.size() * sizeof(QChar)), &stmt, nullptr) != SQLITE_OK ||
            !stmt) {
            sqlite3_finalize(stmt);
            return false;
        }
        // With 32 texts kept, a 33rd empties the store and is then its only entry. None of the old
        // ones is in mid-read, since Reset ends each use.
        if (cache.byText.size() >= Statements::Limit) {
            for (sqlite3_stmt *old : std::as_const(cache.byText))
                sqlite3_finalize(old);
            cache.byText.clear();
        }
        cache.byText.insert(sql, stmt);
    }
    struct {
        sqlite3_stmt *stmt;
    } s{stmt};
    // Covers every return below, so a kept statement never stays open on a row or carries old
    // values over.
    const Reset reset{stmt};
    if (sqlite3_column_count(s.stmt) != m_columns || sqlite3_bind_parameter_count(s.stmt) != params.size())
        return false;
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params[i];
        int rc = SQLITE_ERROR;
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            rc = v.isNull() ? sqlite3_bind_null(s.stmt, i + 1) : sqlite3_bind_int64(s.stmt, i + 1, v.toLongLong());
            break;
        case QMetaType::QString: {
            // As the driver binds it: a text ending in a space goes the
            // driver's way, which trims it.
            const QString text = v.toString();
            if (v.isNull() || (!text.isEmpty() && text.back().isSpace()))
                return false;
            // SQLite counts parameters from 1 and lengths in bytes; SQLITE_TRANSIENT makes it copy
            // the text, which ends with this block.
            rc = sqlite3_bind_text16(s.stmt, i + 1, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
            break;
        }
        default:
            return false;
        }
        if (rc != SQLITE_OK)
            return false;
    }
    int rc;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW)
        for (int c = 0; c < m_columns; ++c)
            switch (sqlite3_column_type(s.stmt, c)) {
            case SQLITE_INTEGER: m_values.emplace_back(sqlite3_column_int64(s.stmt, c)); break;
            case SQLITE_NULL: m_values.emplace_back(std::nullopt); break;
            default: return false;
            }
    // Any other code, such as busy, sends read() to exec.
    return rc == SQLITE_DONE;
}

} // namespace db
