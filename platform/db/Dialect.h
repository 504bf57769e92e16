#pragma once
// Every difference between the two database engines lives here: SQL
// fragments, the connection's set-up, the catalogue's queries, how values
// are bound and how they come back.
//
// Storage rules (both engines hold one logical schema):
// - codes are varchar, trimmed on write; compare them with text ('0', not 0);
// - exact decimals with places (decimal(k), k > 0) are NUMERIC in PostgreSQL
//   and, in SQLite, INTEGER counts of ten-thousandths (Decimal::raw()), so sums
//   in SQL stay exact; always bind and read them through bindDecimal()/
//   readDecimal() (a Decimal passed to Sqlca is bound that way);
// - decimal(0) columns (session marks kc1 … kc10, whole-yuan fees lwf, the
//   fee standards of t_lwfbz) are plain integers on both: bind and read them
//   as integers, never as a Decimal, which SQLite would store scaled;
// - date-times are timestamp in PostgreSQL and "yyyy-MM-dd hh:mm:ss" text in
//   SQLite; bind and read them through bindDateTime()/readDateTime();
// - blobs are bytea / BLOB (QByteArray both ways).
#include "platform/db/Decimal.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QHash>
#include <QStringList>
#include <QVariant>
#include <QtSql/qtsqlglobal.h>
#include <optional>
#include <vector>

namespace db {

enum class Engine { Sqlite, Postgres };

class Rows;

QString engineName(Engine e); // "sqlite" / "postgres"
std::optional<Engine> engineFromName(const QString &name);

class Dialect {
public:
    explicit Dialect(Engine engine) : m_engine(engine) {}
    Engine engine() const { return m_engine; }
    bool isSqlite() const { return m_engine == Engine::Sqlite; }
    bool isPostgres() const { return m_engine == Engine::Postgres; }

    // ---- SQL fragments (no values in them: values are always bound) ----
    // " LIMIT n"
    QString limit(int n) const;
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
    QStringList examLock(int waitMs) const;
    QStringList examSiteLock(int waitMs) const;

    // ---- the order of a locked unit's work (the room draw, DrawSite) ----
    // True when the write transaction itself is the exam's and the site's
    // lock (SQLite, one writer at a time): the lock is had once the
    // transaction has begun, before the unit's first statement, and the unit
    // is the transaction itself. Elsewhere the lock is the first statement
    // of the unit, inside it.
    bool lockIsTransaction() const { return isSqlite(); }
    // True when the rows of such a unit are stored fastest one kept
    // statement a row, by key (SQLite, in the process); elsewhere a few
    // set-based statements save the round trips.
    bool storesRowByRow() const { return isSqlite(); }
    // The registers' lock (see db::lockRegisters), which every exam and site
    // lock holds shared.
    QStringList registerLock(bool exclusive, int waitMs) const;
    // One attempt at the registers' lock that never waits in the lock's
    // queue: a SELECT of true when it is had, false when another session
    // holds it in a mode that conflicts; empty on SQLite.
    QString registerLockAttempt(bool exclusive) const;
    // True when the database's error code says a lock wait ran out.
    bool isLockTimeout(const QString &sqldbcode) const;
    // SQLite: how long a connection waits for another writer before a
    // statement fails busy (the connection's standing wait), and the pragma
    // that sets a wait of `waitMs`; PostgreSQL: empty (its waits are
    // bounded per lock).
    static constexpr int SqliteBusyTimeoutMs = 10000;
    QString busyTimeout(int waitMs) const;
    // What an error code of the database means for the user: another client
    // holds the data (a lock wait ran out, a deadlock), the connection to the
    // server is gone, or anything else.
    enum class ErrorKind { Other, Busy, ConnectionLost };
    ErrorKind errorKind(const QString &sqldbcode) const;

    // ---- the bulk path (db::Bulk): many rows of one shape per statement ----
    // PostgreSQL writes many rows per statement, each column's values bound
    // as one array and spread out by unnest(); a statement holds at most
    // 65,535 values. SQLite runs one prepared statement per row, reused.
    // `types` maps column -> SQL type (from bulkColumnTypes(); PostgreSQL
    // needs the types of the arrays). Values come in row by row.
    //
    // The rows one statement holds at `valuesPerRow` values a row.
    int bulkRows(int valuesPerRow) const;
    // The statements take any number of rows (bound with bulkBind()).
    // INSERT into `columns`. With `identity`, PostgreSQL's statement returns
    // the new rows' identity values as rows, in row order (SQLite reports
    // each row's as the last insert id).
    QString bulkInsert(const QString &table, const QStringList &columns, const QHash<QString, QString> &types,
                       const QString &identity) const;
    // UPDATE by key: per row the values of `set`, then of `keys`, then of
    // `checks`. A key matches with "="; a check holds when the column still
    // holds the value given, NULL matching NULL.
    QString bulkUpdate(const QString &table, const QStringList &set, const QStringList &keys,
                       const QStringList &checks, const QHash<QString, QString> &types) const;
    // DELETE by key; values and matching as bulkUpdate.
    QString bulkDelete(const QString &table, const QStringList &keys, const QStringList &checks,
                       const QHash<QString, QString> &types) const;
    // The values to bind to a bulk statement of `rows` rows of `width`
    // values each, from `values` (as Sqlca binds them, row by row).
    QVariantList bulkBind(const QVariantList &values, int rows, int width) const;
    // A query of the columns of the table bound as its one value: name, SQL
    // type, whether it has a default (or identity), and the default's
    // expression (NULL for none); empty on SQLite.
    QString bulkColumnTypes() const;
    // The value of a default that bulkColumnTypes() gives as a constant
    // ('0'::character varying, 2, '00'::bpchar, -1.5), in COPY's text form;
    // nullopt for any other expression (a function call, a sequence).
    static std::optional<QByteArray> constantDefault(const QString &expression);
    // The rows from which a write takes the engine's own way for large
    // writes; 0 where the engine has none. PostgreSQL's COPY: an insert
    // streams its rows in one round trip (two with identities), an update
    // or delete takes three and a temporary table, which pays from about a
    // thousand rows on. SQLite's write thread (db::Bulk's SqlitePipe).
    int copyRows(bool insert) const;
    int pipedRows() const;
    // The statement with its "?" placeholders numbered as libpq takes them
    // ($1, $2, …); quoted text and names are left as they stand.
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
    // On PostgreSQL a save that runs its whole unit through a pipeline sends
    // the changed rows of each shape as one statement among its others.
    //
    // The kinds of value such a statement carries, and the SQL type of the
    // array that carries each (PostgreSQL).
    enum class ArrayKind { Text, Integer, Decimal };
    static QString arrayType(ArrayKind kind);
    // Elements of a PostgreSQL array literal ("{…}"): NULL, a whole number
    // as it is, a text in double quotes with backslashes and quotes escaped.
    static void appendArrayNull(QString &array);
    static void appendArrayNumber(QString &array, qint64 number);
    static void appendArrayText(QString &array, QStringView text);
    // bulkUpdate's statement (same values, same matching) that fails unless
    // it changes as many rows as its last value says: a row changed or
    // deleted by another client since it was read fails it (and, in a
    // pipeline, the statements after it) with isRowNotFound(). Empty on
    // SQLite.
    QString countedUpdate(const QString &table, const QStringList &set, const QStringList &keys,
                          const QStringList &checks, const QHash<QString, QString> &types) const;
    bool isRowNotFound(const QString &sqldbcode) const;
    // A statement that bounds every later wait of the transaction to what is
    // left of the wait bound as its one value (milliseconds) counted from the
    // transaction's start, so that waits later in one pipeline take only what
    // the earlier ones left (at least 1 ms). Empty on SQLite.
    QString lockWaitLeft() const;
    // A whole-number expression (whole yuan) in the form the engine holds
    // decimals with places, so that it adds to and compares with them.
    QString wholeAsDecimal(const QString &expr) const;

    // Statements that make the next identity value of an empty table 1. They
    // do nothing while the table holds a row, and a rollback undoes them. `table` must be one of the
    // schema's identity tables (t_gzry, t_ksjh).
    QStringList reseedIdentity(const QString &table) const;
    // A statement that keeps other clients from writing the tables until the
    // transaction ends (they still read); empty where the write transaction
    // itself excludes every other writer (SQLite's BEGIN IMMEDIATE). `tables`
    // are the schema's own table names.
    QString lockTables(const QStringList &tables) const;
    // A statement that bounds every later wait for another client's lock in
    // the current transaction to `waitMs` (then the statement fails with a
    // lock error, see isLockTimeout); empty on SQLite, whose busy timeout
    // bounds its waits.
    QString lockWait(int waitMs) const;
    // PostgreSQL: the statement that bounds every wait of the session for
    // another session's lock to `waitMs` (db::standingWait()); empty on SQLite.
    QString sessionWait(int waitMs) const;

    // ---- the connection ----
    // The Qt driver of the engine.
    QString driverName() const;
    // The driver's connect options: SQLite's busy wait of `standingWaitMs`;
    // PostgreSQL's connect timeout and keepalives (keepaliveOptions()).
    QString connectOptions(int standingWaitMs, int connectTimeoutSeconds) const;
    // How the driver gives numbers: PostgreSQL's numerics whole (as text).
    QSql::NumericalPrecisionPolicy numericalPrecision() const;
    // The statements that set up a new session: SQLite's pragmas;
    // PostgreSQL's messages, date style, standing wait of `standingWaitMs`,
    // the session's bounds (sessionBounds()) and the schema searched
    // (`schema`: an identifier, or empty for the server's default).
    QStringList sessionSetup(int standingWaitMs, int idleTransactionMs, const QString &schema) const;
    // The statement that gives an open connection the standing wait `waitMs`.
    QString standingWaitStatement(int waitMs) const;
    // The statement that begins a transaction. On SQLite one that writes
    // takes the write lock before it reads (BEGIN IMMEDIATE), so that what
    // it reads stays true until it commits; one that reads reads one moment
    // of the database.
    QString begin(bool write) const;
    // True when a failed statement aborts the transaction it ran in
    // (PostgreSQL): inside a transaction that holds work each statement runs
    // under a savepoint of its own, and a transaction that held nothing yet
    // is rolled back.
    bool failureAbortsTransaction() const;
    // True when results are read forward only. PostgreSQL's driver streams
    // forward-only results row by row and drops the rest of them when
    // another statement runs on the connection (a savepoint release, an
    // update inside a read loop): its results are fetched whole. SQLite
    // steps its statements independently.
    bool forwardOnlyResults() const;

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

    // ---- values ----
    // True when an exact decimal with places is stored as an integer count
    // of ten-thousandths (SQLite; see above), so the value bound for it is
    // that count.
    bool decimalsScaled() const { return isSqlite(); }
    // True when a column holds whatever type its value was stored with
    // (SQLite's typing by value): a number column may give back a text.
    bool typesByValue() const { return isSqlite(); }
    QVariant bindDecimal(const std::optional<Decimal> &value) const;
    std::optional<Decimal> readDecimal(const QVariant &value) const;
    QVariant bindDateTime(const QDateTime &value) const;
    QVariant bindDate(const QDate &value) const; // stored as midnight of that day
    QDateTime readDateTime(const QVariant &value) const;
    QDate readDate(const QVariant &value) const { return readDateTime(value).date(); }
    // A text without trailing blanks (the stored form of codes and names);
    // empty text stays empty, a null QString binds NULL. Only blanks (U+0020)
    // are trimmed: tabs, line breaks and other spaces at the end are text.
    static QVariant bindText(const QString &value);
    // The text as bindText() stores it (a view into `value`).
    static QStringView storedText(QStringView value)
    {
        while (!value.isEmpty() && value.back() == u' ')
            value.chop(1);
        return value;
    }
    // True when bindText() would store the text otherwise than as given.
    static bool trimsOnBind(QStringView value) { return !value.isEmpty() && value.back() == u' '; }

    // True when the database's error code says a row's key (a primary key or
    // a unique index) is taken already.
    bool isDuplicateKey(const QString &sqldbcode) const;
    // What the error text of a taken key tells of the key: SQLite names its
    // columns ("UNIQUE constraint failed: t_kdsz.ks_id, t_kdsz.kddm"),
    // PostgreSQL its index ("duplicate key value violates unique constraint
    // "t_kdsz_pkey""), whose columns indexColumns() reads; both empty when
    // the text tells neither.
    struct TakenKey {
        QStringList columns;
        QString index;
    };
    TakenKey takenKey(const QString &sqlerrtext) const;
    // A query of the columns of the index named as its one value, in the
    // index's order; empty on SQLite.
    QString indexColumns() const;

private:
    Engine m_engine;
};

// Names of the identity column of each identity table.
QString identityColumn(const QString &table);

// A text bound exactly as it is, blanks at its end kept: a value as read
// that a guard compares with the stored one (a key, a column "as read"),
// which an older row or another program may have stored with such blanks.
struct AsRead {
    QString text;
};
// `value` to be bound as read: a text that ends in blanks is wrapped, any
// other value (a NULL among them) stays as it is.
QVariant asRead(const QVariant &value);
// True for a value asRead() wrapped; its text.
bool isAsRead(const QVariant &value);
const QString &asReadText(const QVariant &value);

} // namespace db

Q_DECLARE_METATYPE(db::AsRead)
