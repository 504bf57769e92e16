#pragma once
// The text of the statements a connection runs, one class per engine
// (PgSql.h, SqliteSql.h) behind this one interface, chosen once the
// connection's engine is known (Sqlca::sql()): SQL fragments, the bulk
// statements, the locks and their bounded waits, the identity reseed and
// the catalogue's queries. No values in them: values are always bound.
#include "platform/db/Engine.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace db {

// The size a column is declared with (SqlText::declaredSize()).
struct ColumnSize {
    int length = 0;     // characters of a text column; 0: unlimited
    int precision = 0;  // digits of an exact decimal; 0: none declared
    int scale = 0;      // its places
    bool int32 = false; // a whole number of 32 bits
};

class SqlText {
public:
    virtual ~SqlText() = default;

    // ---- SQL fragments ----
    // " LIMIT n"
    QString limit(int n) const;
    // " FOR SHARE" where a read can hold the rows it reads until the
    // transaction ends (PostgreSQL); empty where the write transaction holds
    // every row already (SQLite).
    virtual QString holdShared() const = 0;
    // A statement that returns the server's local time as "yyyy-mm-dd hh:mm:ss".
    virtual QString serverTimeQuery() const = 0;
    // The current date on the server, as an expression comparable with dayOf().
    virtual QString currentDate() const = 0;
    // The day part of a date-time expression.
    virtual QString dayOf(const QString &expr) const = 0;
    // The year of a date-time expression, as an integer.
    virtual QString yearOf(const QString &expr) const = 0;
    // The month of a date-time expression, as an integer.
    virtual QString monthOf(const QString &expr) const = 0;
    // A date-time expression formatted "yyyy-mm-dd hh:mm:ss" as text.
    virtual QString dateTimeText(const QString &expr) const = 0;
    // True when a code column holds no full 9-character unit code.
    QString isShortCode(const QString &column, int length = 9) const;
    // Text concatenation of two expressions.
    QString concat(const QString &a, const QString &b) const;
    // An expression as text (for joining numbers to text).
    virtual QString asText(const QString &expr) const = 0;
    // INSERT ... ON CONFLICT (keys) DO UPDATE SET the other columns; the
    // statement takes one positional value per column, in `columns` order.
    QString upsert(const QString &table, const QStringList &keys, const QStringList &columns) const;
    // Case-insensitive LIKE.
    virtual QString ilike(const QString &expr, const QString &pattern) const = 0;
    // The clause that makes an INSERT return the new row's identity value as a
    // row (" RETURNING xh"); empty where the driver reports it as the last
    // insert id instead (SQLite, where RETURNING buffers every row it returns).
    virtual QString insertReturning(const QString &identityColumn) const = 0;
    // A whole-number expression (whole yuan) in the form the engine holds
    // decimals with places, so that it adds to and compares with them.
    virtual QString wholeAsDecimal(const QString &expr) const = 0;

    // ---- lists bound as one value ----
    // A FROM item that spreads the list bound as its one value (see
    // ValueCodec::bindIntegerList()) into rows `alias`(v, n): each number
    // with its place in the list, from 1; the same for texts
    // (ValueCodec::bindTextList()).
    virtual QString integerList(const QString &alias) const = 0;
    virtual QString textList(const QString &alias) const = 0;

    // ---- the bulk path (db::Bulk): many rows of one shape per statement ----
    // PostgreSQL writes many rows per statement, each column's values bound
    // as one array and spread out by unnest(); a statement holds at most
    // 65,535 values. SQLite runs one prepared statement per row, reused.
    // `types` maps column -> SQL type (from bulkColumnTypes(); PostgreSQL
    // needs the types of the arrays). Values come in row by row.
    // The statements take any number of rows (bound with
    // ValueCodec::bulkBind()).
    // The rows one statement holds at `valuesPerRow` values a row.
    virtual int bulkRows(int valuesPerRow) const = 0;
    // INSERT into `columns`. With `identity`, PostgreSQL's statement returns
    // the new rows' identity values as rows, in row order (SQLite reports
    // each row's as the last insert id).
    virtual QString bulkInsert(const QString &table, const QStringList &columns, const QHash<QString, QString> &types,
                               const QString &identity) const = 0;
    // One INSERT of `rows` rows into `columns` (VALUES (…),(…)…), the values
    // bound row by row.
    QString insertRows(const QString &table, const QStringList &columns, int rows) const;
    // UPDATE by key: per row the values of `set`, then of `keys`, then of
    // `checks`. A key matches with "="; a check holds when the column still
    // holds the value given, NULL matching NULL.
    virtual QString bulkUpdate(const QString &table, const QStringList &set, const QStringList &keys,
                               const QStringList &checks, const QHash<QString, QString> &types) const = 0;
    // DELETE by key; values and matching as bulkUpdate.
    virtual QString bulkDelete(const QString &table, const QStringList &keys, const QStringList &checks,
                               const QHash<QString, QString> &types) const = 0;
    // A query of the columns of the table bound as its one value: name, SQL
    // type, whether it has a default (or identity), and the default's
    // expression (NULL for none); empty on SQLite.
    virtual QString bulkColumnTypes() const = 0;

    // ---- a save in one round trip (dw::Grid::queueUpdate, the fee list's
    // save) ----
    // bulkUpdate's statement (same values, same matching) that fails unless
    // it changes as many rows as its last value says: a row changed or
    // deleted by another client since it was read fails it (and, in a
    // pipeline, the statements after it) with isRowNotFound(). Empty on
    // SQLite.
    virtual QString countedUpdate(const QString &table, const QStringList &set, const QStringList &keys,
                                  const QStringList &checks, const QHash<QString, QString> &types) const = 0;

    // ---- locks and their bounded waits ----
    // Locks that keep two clients from interleaving work on one exam, taken
    // inside the caller's write transaction and held until it ends. Each list
    // runs in order; the lock statement binds the exam number (and the site
    // code). An exam lock waits for every site lock of the exam and the other
    // way round; locks of two sites of one exam do not wait for each other.
    // SQLite has no statements: its write transaction (BEGIN IMMEDIATE) is
    // the lock, so the caller opens the transaction first.
    // `waitMs` bounds the wait; a lock not had by then fails the statement.
    // After the lock the wait goes back to the transaction's own bound, or
    // to the standing bound where none was set (never to no bound at all).
    virtual QStringList examLock(int waitMs) const = 0;
    virtual QStringList examSiteLock(int waitMs) const = 0;
    // The locks of every exam `exams` selects (a SELECT of exam numbers as
    // ks_id, whose values the statement takes), each as examLock() takes it
    // and in the order of their numbers, in one statement: all had, or the
    // statement fails.
    virtual QStringList selectedExamsLock(const QString &exams, int waitMs) const = 0;
    // The lock of one unit's share of an exam (the unit's recommendations):
    // the exam shared and the unit exclusively, bound like a site's lock
    // (exam number twice, then the unit's code). Two units' locks pass each
    // other; the exam's lock waits for them and they for it.
    virtual QStringList examUnitLock(int waitMs) const = 0;
    // The registers' lock (see db::lockRegisters), which every exam, site and
    // unit lock holds shared, asked for after the exam's, site's or unit's.
    virtual QStringList registerLock(bool exclusive, int waitMs) const = 0;
    // One attempt at the registers' lock that never waits in the lock's
    // queue: a SELECT of true when it is had, false when another session
    // holds it in a mode that conflicts; empty on SQLite.
    virtual QString registerLockAttempt(bool exclusive) const = 0;
    // SQLite: the pragma that sets the connection's standing wait for
    // another writer to `waitMs`; PostgreSQL: empty (its waits are bounded
    // per lock).
    virtual QString busyTimeout(int waitMs) const = 0;
    // A statement that bounds every later wait of the transaction to what is
    // left of the wait bound as its one value (milliseconds) counted from the
    // transaction's start, so that waits later in one pipeline take only what
    // the earlier ones left (at least 1 ms). Empty on SQLite.
    virtual QString lockWaitLeft() const = 0;
    // A statement that keeps other clients from writing the tables until the
    // transaction ends (they still read); empty where the write transaction
    // itself excludes every other writer (SQLite's BEGIN IMMEDIATE). `tables`
    // are the schema's own table names.
    virtual QString lockTables(const QStringList &tables) const = 0;
    // A statement that bounds every later wait for another client's lock in
    // the current transaction to `waitMs` (then the statement fails with a
    // lock error, see isLockTimeout()); empty on SQLite, whose busy timeout
    // bounds its waits.
    virtual QString lockWait(int waitMs) const = 0;

    // Statements that make the next identity value of an empty table 1. They
    // do nothing while the table holds a row, and a rollback undoes them.
    // `table` must be one of the schema's identity tables (t_gzry, t_ksjh).
    virtual QStringList reseedIdentity(const QString &table) const = 0;

    // ---- the catalogue ----
    // A query of the number of tables of the schema named as its one value.
    virtual QString tableCount() const = 0;
    // A query of the columns of the table bound as its one value (the
    // table's name as catalogueName() gives it): the name first, then what
    // declaredSize() reads.
    virtual QString declaredColumns() const = 0;
    virtual QString catalogueName(const QString &table) const = 0;
    // The size a column is declared with, from the values of a row of
    // declaredColumns() (`row`, as read, the name first).
    virtual ColumnSize declaredSize(const QVariantList &row) const = 0;
    // A query of the columns of the index named as its one value, in the
    // index's order; empty on SQLite.
    virtual QString indexColumns() const = 0;

protected:
    // "?,?,…": `count` placeholders.
    static QString marks(int count);
};

// The statement texts of `engine` (one object an engine, for the program's
// life).
const SqlText &sqlTextOf(Engine engine);

// Names of the identity column of each identity table.
QString identityColumn(const QString &table);

} // namespace db
