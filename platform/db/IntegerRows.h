#pragma once
// A read whose columns are all whole numbers (or NULL), its rows kept in one
// flat vector. On SQLite the statement runs on the connection's own handle,
// each value taken straight from it; on PostgreSQL outside a transaction of
// the Sqlca it runs alone in a transaction that only reads and is read
// from libpq's result (PgPipeline). Elsewhere, and whenever the handle's way does not fit (a
// parameter of another type, a column that is not a whole number, a
// failure on SQLite), the read goes through Sqlca::exec, which then holds
// the status of the statement.
#include "platform/db/Sqlca.h"

#include <functional>
#include <memory>
#include <utility>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class IntegerRows {
public:
    int rowCount() const { return m_columns > 0 ? int(m_values.size() / size_t(m_columns)) : 0; }
    int columnCount() const { return m_columns; }
    // Row and column from 0.
    const std::optional<qint64> &at(int row, int column) const
    {
        return m_values[size_t(row) * size_t(m_columns) + size_t(column)];
    }

    // Reads the rows of `sql`, with `columns` columns; false after a failure
    // (the Sqlca's status is then the statement's).
    bool read(Sqlca &sqlca, const QString &sql, const Params &params, int columns);

private:
    friend class PgPipeline;
    friend class UnitBatch;
    bool readByHandle(Sqlca &sqlca, const QString &sql, const Params &params);
    int m_columns = 0;
    std::vector<std::optional<qint64>> m_values;
};

// Runs the write `sql` once for each row of `params` (`width` values a row,
// whole numbers, texts or NULL) inside the Sqlca's unit; on SQLite through a
// statement kept on the connection's own handle, elsewhere through
// Sqlca::run. Each run must touch exactly one table row: one that touches
// none (the row was changed or deleted since it was read) fails the unit as
// a conflict (Bulk::conflictText()). False after a failure, status set.
bool writeEachRow(Sqlca &sqlca, const QString &sql, const Params &params, int width);

// The rows of a locked unit's store, written the engine's fastest way: one
// kept statement a row by key (writeEachRow(), with what `eachRow` gives)
// where each statement costs no round trip (SQLite, in the process), else
// the few set-based statements `setBased` gives, which save the round trips.
// Only the way taken is asked for its statements. False after a failure,
// status set.
struct EachRow {
    QString sql;
    Params params; // `width` values a row
    int width = 0;
};
using StoreStatements = std::vector<std::pair<QString, Params>>;
bool storeRows(Sqlca &sqlca, const std::function<EachRow()> &eachRow, const std::function<StoreStatements()> &setBased);

// The statement of `sql` kept on SQLite's own handle `db` in `slot` (the
// connection's store of them, finished before it closes), prepared at its
// first use; null when it does not prepare.
sqlite3_stmt *keptStatement(sqlite3 *db, const QString &sql, std::shared_ptr<void> &slot);

} // namespace db
