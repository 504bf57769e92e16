#pragma once
// The transaction object: one database connection with the status of the
// last statement (sqlcode 0 ok, 100 no row, -1 error; the database's error
// number and text), AutoCommit off.
//
// Transactions: every write runs inside a unit of work, a Transaction
// (below), which begins when it is made, so that the reads inside it run
// inside it; nothing else begins, commits or rolls back a transaction. A
// write outside a live unit fails (and stops a debug build); reads outside a
// unit run on their own, so a window that only reads never holds a
// transaction. Whether a statement writes is the engine's answer, not its
// first word: SQLite's of the prepared statement; on PostgreSQL a read
// outside a unit runs in a transaction of its own that only reads (BEGIN
// READ ONLY and COMMIT in its round trip), and its command tag must be a
// read's. A text given to exec() is one statement on both engines. A unit
// that could not begin fails every statement run on the connection until it
// is gone, so that work going on without asking it stores nothing and
// reports why.
//
// The engine's own state is the truth: when the engine ends or aborts the
// transaction by itself (SQLite on a full disk, an I/O error or a trigger's
// RAISE(ROLLBACK); PostgreSQL's aborted transaction), every later statement
// of the unit fails, without reaching the engine, until the unit is rolled
// back, and its commit fails saying that nothing was stored.
//
// A failed statement leaves the transaction as it was before the statement on
// both engines: on PostgreSQL each statement inside a transaction that already
// holds work runs under a savepoint. atomic() runs a group of statements of a
// live unit under one savepoint (all or none of them), which is also the fast
// path for bulk work.
//
// Values are always bound: positional "?" or named ":name" placeholders.
#include "platform/db/Engine.h"
#include "platform/db/ErrorKinds.h"
#include "platform/db/SessionBounds.h"
#include "platform/db/SqlText.h"
#include "platform/db/ValueCodec.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;
class QSqlError;

namespace db {

class HandleRow;
enum class HandleRead;


struct StoredConnection;

struct ConnectionSettings {
    Engine engine = Engine::Sqlite;
    QString servername; // PostgreSQL: host, host:port or host,port
    QString database;   // PostgreSQL database name; SQLite: file path (empty: the default file)
    QString user;
    QString password;
    QString schema; // PostgreSQL search path (tests use a schema of their own)
    int connectTimeoutSeconds = 3;
    // PostgreSQL: the server ends a session whose transaction stays idle
    // this long (db/SessionBounds.h).
    int idleTransactionTimeoutMs = DefaultIdleTransactionSeconds * 1000;
    // PostgreSQL reached directly, never through a pooler (the settings
    // store's DirectServerSetting): statements with values are kept prepared
    // on the server session. Off by default, which is right either way.
    bool directServer = false;

    // Reads engine, servername, database, user and password from the settings
    // store (StoredConnection); user and password are stored enciphered with
    // the settings cipher: `key`, or the store's own key when not given.
    static StoredConnection fromStore();
    static StoredConnection fromStore(const QString &key);
    // The embedded database file of this user.
    static QString defaultSqliteFile();
    // The SQLite file a stored name means: empty is the default file, a
    // relative name lies in the data folder.
    static QString sqliteFile(const QString &database);
    // A PostgreSQL server named in libpq's key=value form
    // ("host=… port=… user=… password=… dbname=…"); nullopt for empty text.
    static std::optional<ConnectionSettings> fromServerText(const QString &text);
};

// The connection the settings store names, as the client and every tool
// read it.
struct StoredConnection {
    ConnectionSettings connection;
    // Why the stored settings cannot be used (the file damaged, the engine
    // unknown, the account or password not deciphered), with what to do:
    // 数据库配置. Nothing is to be connected then; the embedded database is
    // never taken in place of the one configured. Empty when they can be used.
    QString problem;
};

// For tests: `watch` sees the text of every statement a Sqlca of this thread
// is about to run (exec and what is built on it), as the work stands then;
// an empty one sees none. For tests that ask what the user sees while the
// database works (the wait cursor).
void setStatementWatch(std::function<void(const QString &sql)> watch);
// Shows the watch a statement sent by another way than exec() (a pipeline's).
void watchStatement(const QString &sql);

using Params = QVariantList;
using NamedParams = QList<std::pair<QString, QVariant>>;

class Sqlca;
class Transaction;
struct BulkTable;
struct FirstRefusal;
// The values that bind a list's statement to its rows [from, to).
using PartValues = std::function<Params(qsizetype from, qsizetype to)>;
class RefusalSearch;

// The rows of one statement, read forward.
class Rows {
public:
    Rows() = default;
    bool next();
    QVariant value(int column) const;
    QVariant value(const QString &name) const;
    QString text(int column) const; // NULL reads as empty text
    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;
    bool ok() const { return m_ok; }
    QSqlQuery *query() const { return m_query ? m_query->query.get() : nullptr; }

private:
    friend class Sqlca;
    // Holds the statement while rows are read; the last copy to go finishes
    // it, so a half-read result never keeps holding the database.
    struct Lease {
        std::shared_ptr<QSqlQuery> query;
        ~Lease()
        {
            if (query)
                query->finish();
        }
    };
    std::shared_ptr<Lease> m_query;
    bool m_ok = false;
    bool m_peeked = false; // the query already stands on the first row
};

class Sqlca {
public:
    explicit Sqlca(const QString &connectionName = QStringLiteral("sqlca"));
    ~Sqlca();
    Sqlca(const Sqlca &) = delete;
    Sqlca &operator=(const Sqlca &) = delete;

    // The application's connection.
    static Sqlca &instance();

    bool connect(const ConnectionSettings &settings);
    void disconnect();
    bool isConnected() const;
    const ConnectionSettings &settings() const { return m_settings; }
    Engine engine() const { return m_engine; }
    // The text of the statements of the connection's engine.
    const SqlText &sql() const { return *m_sql; }
    // How values are bound and read on the connection's engine.
    const ValueCodec &values() const { return m_values; }
    QSqlDatabase database() const;

    // ---- status of the last statement ----
    int sqlcode = 0;     // 0 ok, 100 no row (SELECT, or UPDATE/DELETE that touched none), -1 error
    QString sqldbcode;   // the database's own error number or state
    QString sqlerrtext;  // the database's error text
    qint64 sqlnrows = 0; // rows touched or read

    // Runs one statement. For a SELECT, sqlcode is 100 when it returns no row
    // (the rows are still readable from the start).
    Rows exec(const QString &sql, const Params &params = {});
    // The same with ":name" placeholders.
    Rows execNamed(const QString &sql, const NamedParams &params);
    // Runs a statement and reads the first column of its first row; nullopt
    // when there is no row or the statement failed (see sqlcode).
    std::optional<QVariant> scalar(const QString &sql, const Params &params = {});
    // Runs a statement for its effect; true on success (sqlcode 0 or 100).
    bool run(const QString &sql, const Params &params = {});

    // Runs `work` as one group of the live unit: when it returns false, or
    // a statement in it failed, everything it did is undone and the
    // transaction keeps what it held before. Returns the result of `work`
    // (false also on a failure of the savepoint itself, and outside a live
    // unit, where nothing runs). The status fields keep the failing
    // statement's.
    bool atomic(const std::function<bool()> &work);
    // True while atomic() runs its work: a statement failing now fails the
    // whole unit.
    bool inAtomic() const { return m_atomicDepth > 0; }

    // True while a unit of Transaction holds the connection's transaction.
    bool inTransaction() const { return m_inTransaction; }
    // True when the engine itself holds a transaction of this connection
    // (SQLite: not in autocommit; PostgreSQL: PQtransactionStatus).
    bool engineInTransaction() const;
    // After a user action: true when the engine holds a transaction of this
    // connection that no live unit owns (work outside the protocol left it
    // open); it is rolled back, whatever it held. False while a unit lives.
    bool endTransactionLeftOpen();
    // True when the engine ended the current transaction by itself: the unit
    // can only be rolled back.
    bool transactionEnded() const { return m_ended; }
    // False, the status set to why, while nothing may run on the connection:
    // a unit that did not begin is alive, or the engine has ended the
    // transaction by itself. For the paths that reach the engine's handle
    // without a statement of this class.
    bool usable();

    // One bound per unit of work: a transaction may wait for other clients
    // (their locks, the rows they hold, SQLite's write lock) for the
    // standing bound in all, counted from its BEGIN; every wait takes only
    // what is left, and a wait that runs out ends the unit with the busy
    // error (every later statement of it fails at once, nothing retries).
    // The wait a lock of `waitMs` may take now: what is left of the bound
    // inside a transaction (at least 1 ms), else `waitMs`.
    int waitLeft(int waitMs) const;
    // True when the last failure was a wait for another client that ran out
    // (a lock timeout, a deadlock, SQLite busy): the action ends with the
    // busy sentence and is not tried again.
    bool isBusy() const { return sqlcode < 0 && errorKind(m_engine, sqldbcode) == ErrorKind::Busy; }

    // "错误号：<number>\n<text>" of the last failure, after a sentence that
    // tells the user what to do when another client holds the data or the
    // connection to the database is gone.
    // The number and text only when the database gave a text.
    QString errorMessage() const;
    // A sentence that tells the user what the last failure means for the
    // rows at hand (a key another client added meanwhile), shown by
    // errorMessage() above the error number; the next statement drops it.
    void explain(const QString &sentence);
    // The sentence given by explain() (or by the unit's end) for the last failure; empty when none.
    const QString &explanation() const { return m_explanation; }
    // Those sentences.
    static const QString BusyText;
    static const QString ConnectionLostText;
    static const QString NothingStoredText;
    static const QString CommitRefusedText; // a commit the database refused (a deferred check)
    static const QString NestedUnitText;    // a unit made while another lives (a fault of the program)
    // The title of the database error box.
    static const QString ErrorTitle;
    // Shows the last failure in the database error box.
    void showError(QWidget *parent = nullptr) const;

    // The server's time, "yyyy-mm-dd hh:mm:ss"; empty on failure.
    QString serverTimeText();

    // True when `sql` reads by its first word (SELECT, WITH, VALUES, SHOW,
    // EXPLAIN); whether it runs as a read is the engine's answer (exec()).
    static bool isReadOnly(const QString &sql);

    // Facts of the schema read from the catalogue (a table's declared
    // column sizes, its identity's sequence), kept by a key of the reader's
    // for the connection: they change only with the schema, so a statement
    // that changes tables, and a new connection, forget them. Null when
    // none is kept.
    std::shared_ptr<const void> schemaFact(const QString &key) const { return m_schemaFacts.value(key); }
    void keepSchemaFact(const QString &key, std::shared_ptr<const void> fact)
    {
        m_schemaFacts.insert(key, std::move(fact));
    }

private:
    friend class Bulk;
    friend class IntegerRows;
    friend class PgPipeline;
    friend class ReadAhead;
    friend class RefusalSearch;
    friend bool writeEachRow(Sqlca &sqlca, const QString &sql, const Params &params, int width);
    friend class Transaction;
    friend class UnitBatch;
    friend bool readOnHandle(Sqlca &, const QString &, const QVariantList &, HandleRead,
                             const std::function<bool(const HandleRow &)> &, QString *);
    // The transaction's own end, for the unit that began it.
    bool commit();
    // Ends the transaction undoing its work. The status fields keep the last
    // statement's (the failure that led here stays reportable).
    bool rollback();
    // Fails a statement that would write outside a live unit.
    bool writeOutsideUnit(const QString &sql);
    // Begins a unit of Transaction: its transaction; refused while another
    // unit lives on the connection.
    bool beginUnit(bool write, quint64 *serial);
    // Ends it: commits or rolls back its transaction. False when a commit
    // stored nothing.
    bool endUnit(bool commit, quint64 serial);
    // After a failure inside a transaction: asks the engine whether it still
    // holds the transaction; `restored` says that a savepoint was rolled
    // back to after the failure (on PostgreSQL the transaction must then be
    // in good order again).
    void checkEngine(bool restored);
    void markEnded();
    // The unit's bound: started with the transaction, set on the connection
    // before a statement once what is left has fallen below what is set.
    void startDeadline();
    void endDeadline();
    void boundWait();
    // Ends a transaction the engine ended (or aborted) by itself.
    void dropEnded();
    std::shared_ptr<QSqlQuery> prepared(const QString &sql);
    // A value as the driver takes it (see ValueCodec: texts trimmed, decimals
    // and date-times in the engine's form).
    QVariant bindValue(const QVariant &v) const;
    // Sets a failure that stands for the whole of the current atomic() unit,
    // replacing an earlier one inside it.
    void fail(const QString &code, const QString &text);
    bool forwardOnly() const;
    bool execPrepared(QSqlQuery &q, bool read);
    bool plain(const QString &sql);
    // A command of the transaction whose answer nothing waits for (its
    // opening, a savepoint, a release, a rollback to a savepoint, a bound
    // for its waits): on PostgreSQL held back and sent with the next
    // statement, in its round trip (PgDeferred); on SQLite run at once.
    // `opening`: it opens the transaction.
    bool later(const QString &sql, bool opening = false);
    void setError(const QSqlError &e);
    void setError(const QString &code, const QString &text);
    void setOk(qint64 rows, bool noRow);
    // Opens a transaction (a writing one where `write`) under the standing
    // wait and starts its deadline.
    bool openTransaction(bool write);
    // Sets the standing bound on the connection when it is not set yet.
    bool applyStandingWait();
    // PostgreSQL: gives the driver the settings every transaction begins
    // with (SessionProtocol::transactionSettings), with the standing wait `standingWaitMs`.
    void setTransactionSettings(int standingWaitMs);
    // Begins the transaction: PostgreSQL's opening (BEGIN with the
    // transaction's settings, PgDriver::opening) held back for the unit's
    // first statement; SQLite's begin at once.
    bool openOnEngine(bool write);

    struct Status {
        int sqlcode;
        QString sqldbcode;
        QString sqlerrtext;
    };
    QString m_name;
    ConnectionSettings m_settings;
    Engine m_engine = Engine::Sqlite;
    const SqlText *m_sql = &sqlTextOf(Engine::Sqlite);
    ValueCodec m_values{Engine::Sqlite};
    bool m_connected = false;
    int m_standingWait = -1; // the bound set on the connection
    QString m_explanation;
    bool m_inTransaction = false;
    bool m_transactionHasWork = false;
    // The engine ended the transaction by itself (m_endedStatus: the
    // failure that did).
    bool m_ended = false;
    bool m_endedBusy = false; // ended by a wait that ran out, not by the engine
    int m_unitDepth = 0;      // units of Transaction alive (begun): 0 or 1
    // Units that could not begin and are still alive: every statement fails
    // with m_deadStatus (and m_deadExplanation) meanwhile.
    int m_deadUnits = 0;
    Status m_deadStatus{};
    QString m_deadExplanation;
    QDeadlineTimer m_deadline;
    // The bound of an action that began before the transaction it opens
    // next (Transaction's `bound`); the transaction's own ends no later.
    std::optional<QDeadlineTimer> m_actionBound;
    int m_waitSet = -1; // the wait set on the connection for the current transaction
    // Serial of the current transaction, and of the last one committed.
    quint64 m_transactionSerial = 0;
    quint64 m_committedSerial = 0;
    int m_atomicDepth = 0;
    // Sends the transaction's COMMIT in place of commit()'s own, with the
    // statements of a batch before it (UnitBatch::commit()); empty: none.
    std::function<bool()> m_commitWith;
    int m_savepointSerial = 0;
    bool m_atomicFailed = false;
    Status m_atomicError{};
    Status m_endedStatus{};
    QHash<QString, std::shared_ptr<QSqlQuery>> m_cache;
    // The bulk path's knowledge of each table's columns (types, defaults),
    // read once per connection; statements that change tables drop it.
    QHash<QString, std::shared_ptr<const BulkTable>> m_bulkTables;
    QHash<QString, std::shared_ptr<const void>> m_schemaFacts; // (schemaFact())
    // Reads prepared on SQLite's own handle (IntegerRows), kept for the
    // connection and finished before it closes.
    std::shared_ptr<void> m_handleStatements;
};

} // namespace db
