#pragma once
// The bulk path's statements on SQLite, run on the connection's own handle.
#include "platform/db/Bulk.h"

#include <QStringEncoder>
#include <sqlite3.h>

#include <vector>

namespace db {

namespace bulk {
// Runs the statement to its end: SQLITE_DONE, or its error's own code (for
// a failed step, reset() gives the specific one).
int stepThrough(sqlite3_stmt *stmt);
} // namespace bulk

// On SQLite the statements of a write run through the connection's own
// handle: one prepared statement, its values bound straight from the
// QVariants, without the driver's per-value bookkeeping. Errors read as the
// driver reports them (the result code and SQLite's message).
class Bulk::SqliteStatement {
public:
    explicit SqliteStatement(sqlite3 *db) : m_db(db) {}
    sqlite3 *handle() const { return m_db; }
    ~SqliteStatement() { finish(); }
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Runs `sql` with `values`; the rows it touched, or -1 with code and text set.
    qint64 run(const QString &sql, const Params &values, std::vector<QVariant> *returned, QString *code,
               QString *text);

    void finish()
    {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        m_text.clear();
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_text;
    // The texts of the values bound last, as UTF-8 (the statement points
    // into it until the next values are bound).
    std::vector<char> m_utf8;
    QStringEncoder m_encoder{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
};

} // namespace db
