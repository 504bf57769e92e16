#pragma once
// The bulk write path: many rows of one table and one shape written with few
// statements, every value bound. On PostgreSQL a large write streams its rows
// with COPY through the connection's libpq handle: an insert straight into
// the table (identity values taken from the column's sequence beforehand, so
// that they follow the row order), an update or delete into a temporary
// table that one UPDATE … FROM / DELETE … USING then joins by key and check.
// A smaller write sends a statement of thousands of rows, each column's
// values bound as one array (INSERT … SELECT FROM unnest(…); UPDATE … FROM
// and DELETE … USING the unnested rows by key), at most 65,535 values a
// statement. On SQLite one prepared statement runs row by row, reused, on
// the connection's own handle; a large write binds and steps its rows on a
// thread of its own while the caller's thread gathers the next ones (the
// row function always runs on the caller's thread), unless the caller asks
// for one thread (setOverlap()). The SQL of each engine
// comes from SqlText; each table's column types and defaults are read once
// per connection.
//
// Each call is one unit (Sqlca::atomic) inside the caller's transaction: all
// rows are written or none. When a row fails, failedRow() names it (from 0)
// and the status fields of the Sqlca hold that row's error: a multi-row
// statement that fails is undone and its rows are tried one by one to find
// the row. An UPDATE or DELETE row whose key and checks match no table row
// (another user changed or deleted it) fails as a conflict; a statement that
// touches fewer rows than it holds fails the call.
//
// When a COPY fails or finds a row changed, it is undone and the rows go
// again through the statements, which name the row.
//
// Rows are handed over by a function that appends one row's values, so a
// large write holds one statement's values at a time. It may be asked for
// the same row more than once (a write that fails is gone through again to
// name its row), and must give the same values each time.
#include "platform/db/Sqlca.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace db {

// What the bulk path knows of a table's columns.
struct BulkTable {
    QHash<QString, QString> types; // column -> SQL type
    QSet<QString> defaults;        // columns with a default (or identity)
    // The value of each default that is a constant, in COPY's text form.
    QHash<QString, QByteArray> constantDefaults;
};

// Appends the values of row `row` (from 0) to `values`.
using RowValues = std::function<void(int row, Params &values)>;

// One row's cells handed over by their kind, without a QVariant a cell: a
// large write on SQLite puts them straight into the form it binds; the other
// ways take them as the QVariants of a RowValues would give them.
class BulkRow {
public:
    // A text as ValueCodec::bindText() stores it (a null QString is NULL).
    virtual void text(const QString &value) = 0;
    virtual void integer(qint64 value) = 0;
    // Any other value, as a RowValues gives it (Bulk::byDefault() included).
    virtual void value(const QVariant &value) = 0;
    void byDefault() { value(QVariant()); }

protected:
    ~BulkRow() = default;
};
// Hands the cells of row `row` (from 0) to `cells`, one a column.
using RowCells = std::function<void(int row, BulkRow &cells)>;

class Bulk {
public:
    explicit Bulk(Sqlca &sqlca);
    ~Bulk();
    Bulk(const Bulk &) = delete;
    Bulk &operator=(const Bulk &) = delete;

    // In insert(), a cell that takes its column's default (an invalid
    // QVariant; a NULL is a null QVariant of a type). Rows are written in
    // their order; consecutive rows that leave the same columns to their
    // defaults share statements.
    static QVariant byDefault() { return {}; }

    // Inserts `rows` rows, one value per column each. With `identity`, the
    // identity values the database gave the rows are put into `identities`,
    // in row order.
    bool insert(const QString &table, const QStringList &columns, int rows, const RowValues &values,
                const QString &identity = {}, std::vector<QVariant> *identities = nullptr);
    // The same, the cells handed over by their kind.
    bool insert(const QString &table, const QStringList &columns, int rows, const RowCells &cells,
                const QString &identity = {}, std::vector<QVariant> *identities = nullptr);
    // Updates the columns `set` of the rows whose `keys` (and `checks`: a
    // value as read, NULL matching NULL) match. Each row's values: set, keys,
    // checks, in that order.
    bool update(const QString &table, const QStringList &set, const QStringList &keys, const QStringList &checks,
                int rows, const RowValues &values);
    // Deletes the rows whose keys and checks match; values: keys, checks.
    bool remove(const QString &table, const QStringList &keys, const QStringList &checks, int rows,
                const RowValues &values);

    // The row of the last failure (from 0); -1 when the last call succeeded
    // or its failure lies in no single row.
    int failedRow() const { return m_failedRow; }
    // Whether a failing statement of many rows is undone under a savepoint
    // and its rows tried one by one to name the row (the default). Without,
    // a save spares two round trips a statement; when a call fails with
    // unnamed() the caller may undo its unit and write again with naming.
    void setNaming(bool naming) { m_naming = naming; }
    // Whether a large write on SQLite steps its rows on a thread of its own
    // while the caller's thread gathers the next ones (the default). A
    // caller whose rows are already in hand, cheap to give, spares the
    // write more by keeping SQLite's work on its own thread, beside the
    // pages it has just read.
    void setOverlap(bool overlap) { m_overlap = overlap; }
    // The last call failed in a statement of many rows whose row was not
    // looked for.
    bool unnamed() const { return m_unnamed; }
    // The last call failed because a row was changed or deleted by others.
    bool conflict() const { return m_conflict; }

    // The error text of a conflict.
    static QString conflictText();
    // True when the connection's last failure is a conflict: a row another
    // user changed or deleted after it was read (its text, and the row it
    // names, are what the user is told; no database fault).
    static bool changedMeanwhile(const Sqlca &sqlca);
    // The error text of an insert that stored fewer rows than it was given.
    static QString skippedText();

private:
    enum class Kind { Insert, Update, Delete };
    struct Shape {
        Kind kind;
        QString table;
        QStringList columns, set, keys, checks;
        QString identity;
        QHash<QString, QString> types;
        QSet<QString> defaults; // columns with a default
        bool known = false;     // types and defaults read (else: every column may have a default)
        QString text;           // the statement, made once (it does not depend on the number of rows)
        std::shared_ptr<const BulkTable> columnsKnown;
    };
    enum class Copied { Done, Failed, Again };
    // The write through COPY (PostgreSQL): Again when it was undone and the
    // statements are to write the rows.
    Copied copy(const Shape &shape, int rows, const RowValues &values, std::vector<QVariant> *identities);
    bool statements(Shape &shape, int rows, const RowValues &values, std::vector<QVariant> *identities);
    bool write(const Shape &shape, int rows, const RowValues &values, std::vector<QVariant> *identities);
    bool insertRows(const Shape &shape, int rows, const RowValues &values, std::vector<QVariant> *identities);
    // A large insert, update or delete on SQLite, through SqlitePipe.
    bool pipedWrite(const Shape &shape, int rows, const RowValues &values, std::vector<QVariant> *identities);
    // Whether row `r` gave (`given` values) a value for every column;
    // otherwise the write fails naming the count.
    bool rowWidth(const Shape &shape, int r, qsizetype given, int width);
    // Puts row `r` into `row` and marks in `mask` its cells left to their
    // column's default (where `hasDefault`); false when the row's width is
    // wrong (rowWidth()).
    bool readRow(const Shape &shape, int r, const RowValues &values, const std::vector<bool> &hasDefault, Params &row,
                 std::vector<bool> &mask);
    const QString &statement(Shape &shape);
    // Writes rows first… of `values` (as the caller gave them); `prepared`:
    // the same values already bound (bound()), or null.
    bool chunk(Shape &shape, int first, int rows, const Params &values, std::vector<QVariant> *identities,
               const Params *prepared = nullptr);
    // Rows from… of `raw` as the statement binds them: each value in the
    // form its driver takes, then in the engine's layout (ValueCodec::bulkBind).
    // Reads only: it may run on another thread.
    Params bound(const Params &raw, qsizetype from, int count, int width) const;
    // Runs one statement; the rows it touched, or -1 (status set).
    qint64 execute(const QString &sql, const Params &values, std::vector<QVariant> *returned);
    bool checkNames(const Shape &shape);
    bool loadTypes(Shape &shape);

    Sqlca &m_sqlca;
    int m_failedRow = -1;
    bool m_conflict = false;
    bool m_naming = true;
    bool m_overlap = true;
    bool m_unnamed = false;
    // During insert(…, RowCells, …): the caller's cells, which pipedWrite()
    // takes as they come (the other ways take them through a RowValues).
    const RowCells *m_cells = nullptr;
    // The last statement, kept for the next chunk or row of the same text.
    QString m_lastText;
    std::unique_ptr<QSqlQuery> m_lastQuery;
    class SqliteStatement;
    class SqlitePipe;
    class PipeRow;
    std::unique_ptr<SqliteStatement> m_sqlite; // on SQLite: the statements run on the connection's handle
    class PgCopy;
    class CopyRun; // one write of copy()
    std::unique_ptr<PgCopy> m_copy; // on PostgreSQL: COPY through the connection's libpq handle
};

} // namespace db
