#pragma once
// The text of the statements each engine runs: SQL fragments, the bulk and
// COPY statements, the identity sequences and the catalogue's queries.
#include "platform/db/DialectProtocol.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace db {

class Rows;

class DialectSql : public DialectProtocol {
public:
    using DialectProtocol::DialectProtocol;

    // ---- SQL fragments (no values in them: values are always bound) ----
    // " LIMIT n"
    QString limit(int n) const;
    // " FOR SHARE" where a read can hold the rows it reads until the
    // transaction ends (PostgreSQL); empty where the write transaction holds
    // every row already (SQLite).
    QString holdShared() const;
    // A statement that returns the server's local time as "yyyy-mm-dd hh:mm:ss".
    QString serverTimeQuery() const;
    // The current date on the server, as an expression comparable with dayOf().
    QString currentDate() const;
    // The day part of a date-time expression.
    QString dayOf(const QString &expr) const;
    // The year of a date-time expression, as an integer.
    QString yearOf(const QString &expr) const;
    // The month of a date-time expression, as an integer.
    QString monthOf(const QString &expr) const;
    // A date-time expression formatted "yyyy-mm-dd hh:mm:ss" as text.
    QString dateTimeText(const QString &expr) const;
    // True when a code column holds no full 9-character unit code.
    QString isShortCode(const QString &column, int length = 9) const;
    // Text concatenation of two expressions.
    QString concat(const QString &a, const QString &b) const;
    // An expression as text (for joining numbers to text).
    QString asText(const QString &expr) const;
    // INSERT ... ON CONFLICT (keys) DO UPDATE SET the other columns; the
    // statement takes one positional value per column, in `columns` order.
    QString upsert(const QString &table, const QStringList &keys, const QStringList &columns) const;
    // Case-insensitive LIKE.
    QString ilike(const QString &expr, const QString &pattern) const;
    // The clause that makes an INSERT return the new row's identity value as a
    // row (" RETURNING xh"); empty where the driver reports it as the last
    // insert id instead (SQLite, where RETURNING buffers every row it returns).
    QString insertReturning(const QString &identityColumn) const;

    // ---- the bulk path (db::Bulk): many rows of one shape per statement ----
    // PostgreSQL writes many rows per statement, each column's values bound
    // as one array and spread out by unnest(); a statement holds at most
    // 65,535 values. SQLite runs one prepared statement per row, reused.
    // `types` maps column -> SQL type (from bulkColumnTypes(); PostgreSQL
    // needs the types of the arrays). Values come in row by row.
    // The statements take any number of rows (bound with bulkBind()).
    // INSERT into `columns`. With `identity`, PostgreSQL's statement returns
    // the new rows' identity values as rows, in row order (SQLite reports
    // each row's as the last insert id).
    QString bulkInsert(const QString &table, const QStringList &columns, const QHash<QString, QString> &types,
                       const QString &identity) const;
    // SQLite: one INSERT of `rows` rows into `columns` (VALUES (…),(…)…),
    // the values bound row by row.
    QString insertRows(const QString &table, const QStringList &columns, int rows) const;
    // UPDATE by key: per row the values of `set`, then of `keys`, then of
    // `checks`. A key matches with "="; a check holds when the column still
    // holds the value given, NULL matching NULL.
    QString bulkUpdate(const QString &table, const QStringList &set, const QStringList &keys,
                       const QStringList &checks, const QHash<QString, QString> &types) const;
    // DELETE by key; values and matching as bulkUpdate.
    QString bulkDelete(const QString &table, const QStringList &keys, const QStringList &checks,
                       const QHash<QString, QString> &types) const;

    // A query of the columns of the table bound as its one value: name, SQL
    // type, whether it has a default (or identity), and the default's
    // expression (NULL for none); empty on SQLite.
    QString bulkColumnTypes() const;
    // The value of a default that bulkColumnTypes() gives as a constant
    // ('0'::character varying, 2, '00'::bpchar, -1.5), in COPY's text form;
    // nullopt for any other expression (a function call, a sequence).
    static std::optional<QByteArray> constantDefault(const QString &expression);

    // The statement with its "?" placeholders numbered as libpq takes them
    // ($1, $2, …); quoted texts (also E'…' and $tag$…$tag$), quoted names
    // and comments are left as they stand.
    static QByteArray numberedPlaceholders(const QString &sql);

    // ---- PostgreSQL's COPY path of db::Bulk ----
    // Large writes stream their rows with COPY (text form): an insert into
    // the table itself, an update or delete into a temporary table `rows`
    // (c1, c2, … in the order set, keys, checks), then applied to the table
    // by one statement that joins it by key and check.
    QString copyInto(const QString &table, const QStringList &columns) const;
    QString copyRowsTable(const QString &rows, const QStringList &columns,
                          const QHash<QString, QString> &types) const;
    QString copyUpdate(const QString &table, const QString &rows, const QStringList &set, const QStringList &keys,
                       const QStringList &checks) const;
    QString copyDelete(const QString &table, const QString &rows, const QStringList &keys,
                       const QStringList &checks) const;
    // The COPY into the temporary table `rows` of copyRowsTable(), and the
    // statement that drops that table.
    QString copyIntoRows(const QString &rows) const;
    QString dropRowsTable(const QString &rows) const;
    // An insert's identity values come from the sequence behind the identity
    // `column` of `table`. The probe: a row of the value the sequence gives
    // next (read without taking it), its step, and whether the values go in
    // order to the rows by the column's default (the sequence's own
    // default, ascending, not cycling), and the sequence's name as an
    // identifier. A sequence that has given no value since it was made or
    // restarted has no value read that way: identityUntaken() gives the one
    // it gives first then (a row only while it still has given none), from
    // the sequence named by the probe. identityLast(): the value the
    // sequence gave last in this session. identityValues(): the next `rows`
    // values of the sequence, taken, one a row in order.
    QString identityProbe(const QString &table, const QString &column) const;
    QString identityUntaken(const QString &sequence) const;
    QString identityLast(const QString &table, const QString &column) const;
    QString identityValues(const QString &table, const QString &column, int rows) const;

    // ---- a save in one round trip (dw::Grid::queueUpdate, the fee list's
    // save) and fee amounts in SQL (fees::netFeeOf) ----
    // bulkUpdate's statement (same values, same matching) that fails unless
    // it changes as many rows as its last value says: a row changed or
    // deleted by another client since it was read fails it (and, in a
    // pipeline, the statements after it) with isRowNotFound(). Empty on
    // SQLite.
    QString countedUpdate(const QString &table, const QStringList &set, const QStringList &keys,
                          const QStringList &checks, const QHash<QString, QString> &types) const;

    // A whole-number expression (whole yuan) in the form the engine holds
    // decimals with places, so that it adds to and compares with them.
    QString wholeAsDecimal(const QString &expr) const;

    // Statements that make the next identity value of an empty table 1. They
    // do nothing while the table holds a row, and a rollback undoes them. `table` must be one of the
    // schema's identity tables (t_gzry, t_ksjh).
    QStringList reseedIdentity(const QString &table) const;

    // ---- the catalogue ----
    // A query of the number of tables of the schema named as its one value.
    QString tableCount() const;
    // A query of the columns of the table bound as its one value (the
    // table's name as catalogueName() gives it): the name first, then what
    // declaredSize() reads.
    QString declaredColumns() const;
    QString catalogueName(const QString &table) const;
    // The size a column is declared with, from the row of declaredColumns()
    // that `columns` stands on.
    struct ColumnSize {
        int length = 0;     // characters of a text column; 0: unlimited
        int precision = 0;  // digits of an exact decimal; 0: none declared
        int scale = 0;      // its places
        bool int32 = false; // a whole number of 32 bits
    };
    ColumnSize declaredSize(const Rows &columns) const;

    // A query of the columns of the index named as its one value, in the
    // index's order; empty on SQLite.
    QString indexColumns() const;
};

} // namespace db
