#pragma once
// PostgreSQL behind QtSql, on libpq directly: every caller keeps its
// QSqlDatabase and QSqlQuery, while the connection costs one start-up
// exchange and each statement one round trip. Values are sent apart from
// the text; results are fetched whole, so that the handle is free for the
// next statement, a COPY or a pipeline (PgCopy, PgPipeline, HandleReads) as
// soon as a statement has run.
//
// Nothing the client relies on lives on the server session, so that a
// transaction-pooling PgBouncer may hand each transaction to another server
// connection: statements run unnamed (parse, bind and run in one batch),
// and the settings the client needs beyond the start-up's travel with each
// transaction's BEGIN, local to it (opening()). Only on a server reached
// directly (PgDriver::setNamedStatements) is a statement with values
// prepared under a name of its own in the round trip of its first run
// (PgStatements), so that the server parses it once and keeps its plan;
// statements without values, and those sent under a savepoint, run
// unnamed even then. Nothing is dropped at disconnect: the session's
// statements go with it.
//
// Values: texts, whole numbers, decimals (as text), floating point, truth
// values, bytes, dates, times and date-times (the client's wall clock with
// its offset). Columns come back as QtSql gives them: int2/int4 as int, int8
// as qlonglong, numeric by the numerical precision policy (text when high),
// float as double, bool, bytea as bytes, date/time/timestamp as QDate/QTime/
// QDateTime, anything else as text; NULL as a null value of the column's type.
#include "platform/db/SentValues.h"

#include <QByteArray>
#include <QVariant>
#include <QHash>
#include <QSqlDriver>
#include <QSqlResult>

#include <memory>
#include <optional>
#include <vector>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;
class QSqlDatabase;
class QSqlQuery;

namespace db {

class PgHeldReads;

// The statements prepared on one server session, by their text (placeholders
// numbered): at most bound() of them. A new one beyond the bound takes the
// place of the one least recently run, which is closed on the server in the
// round trip of the next statement sent outside a transaction (inside one a
// failed close would end the caller's transaction, so there a statement
// beyond the bound goes unnamed). Names are never used twice on a session.
// Gone with the session (close, reconnect).
class PgStatements {
public:
    explicit PgStatements(int bound = 128) : m_bound(bound) {}

    int bound() const { return m_bound; }
    int size() const { return int(m_names.size()); }
    // The name `text` is prepared under, marked as the latest run; empty
    // when it is not prepared.
    QByteArray name(const QByteArray &text);
    // Outside a transaction: gives up the least recently run statements
    // until `count` new ones fit, to be closed by the batch's sendClosing().
    void makeRoom(int count);
    // A new name to prepare a statement under in the batch being sent (one
    // that closes what was given up first when `idle`); empty when there is
    // no room. prepared() once the server took it; settled() once the
    // batch's results are read.
    QByteArray reserve(bool idle);
    void prepared(const QByteArray &text, const QByteArray &name);
    void settled();
    // The server no longer runs `text` under its name (a table it reads
    // changed the columns it gives): prepared afresh at its next run.
    void forget(const QByteArray &text);
    // The session holds none of them any more (a statement the server did
    // not know): nothing to close.
    void lost();
    // Queues, ahead of a batch sent outside a transaction, the closing of
    // the statements given up, and their own end of batch (so that a close
    // that fails takes nothing after it with it). The results to read and
    // drop before the batch's own: each close's, then the sync's.
    int sendClosing(PGconn *conn);
    bool closingPending() const { return !m_closing.empty(); }
    // Reads and drops those results; false when the connection went.
    static bool readClosing(PGconn *conn, int results);

private:
    struct Entry {
        QByteArray name;
        quint64 used = 0;
    };
    int m_bound;
    quint64 m_clock = 0;
    quint64 m_next = 0;
    int m_reserved = 0;
    QHash<QByteArray, Entry> m_names;
    std::vector<QByteArray> m_closing;
};

// A statement as it goes out by the extended protocol: its text
// (placeholders numbered) and its values (nullopt: NULL).
struct PgStatement {
    QByteArray text;
    std::vector<std::optional<QByteArray>> values;
};

// The commands of a transaction whose own answer nothing waits for (the
// transaction's opening, a savepoint, its release, the rollback to it, a
// bound set for the transaction's later waits): held back and sent ahead of
// the next statement, in that statement's round trip. When one of them
// fails, the server skips what came after it in the batch: the statement
// that carried them fails with the held-back command's error
// (SavepointStep::Deferred), having run nothing. A transaction whose
// opening is still held back has reached nothing on the server: ending it
// sends nothing.
class PgDeferred {
public:
    // Holds back `sql`; `opening`: it opens the transaction. A savepoint's
    // release right after the savepoint (or after the savepoint and its
    // rollback) takes them back: the server is spared an empty group.
    void defer(const QByteArray &sql, bool opening);
    bool empty() const { return m_commands.empty(); }
    // True while the transaction's opening is held back.
    bool openingHeld() const { return m_opening; }
    // True when a rollback to a savepoint is among them (a failed group's
    // undoing, which puts an aborted transaction in order again).
    bool restoring() const;
    // The commands to send now, in order; they count as sent.
    std::vector<QByteArray> take();
    // Drops them unsent (the transaction ends, or the session went).
    void drop();

private:
    std::vector<QByteArray> m_commands;
    bool m_opening = false;
};

class PgDriver final : public QSqlDriver {
public:
    explicit PgDriver(QObject *parent = nullptr);
    ~PgDriver() override;

    bool hasFeature(DriverFeature feature) const override;
    // `options`: libpq's connection keywords, "key=value" separated by ";"
    // (the start-up's "options" among them).
    bool open(const QString &db, const QString &user, const QString &password, const QString &host, int port,
              const QString &options) override;
    void close() override;
    // False once the server or the network has ended the session.
    bool isOpen() const override;
    QSqlResult *createResult() const override;
    // The libpq handle ("PGconn*").
    QVariant handle() const override;
    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;

    PGconn *connection() const { return m_conn; }
    // The statements prepared on the session.
    PgStatements &statements() const { return m_statements; }
    // Whether statements with values are kept prepared on the session
    // (only for a server reached directly, never through a pooler); off
    // until set.
    void setNamedStatements(bool on)
    {
        m_named = on;
        m_sessionHolds = m_sessionHolds && on;
    }
    bool namedStatements() const { return m_named; }

    // The settings ("name", "value") every transaction of the session runs
    // with, set local to it by opening(). Kept across close(). On a server
    // reached directly (namedStatements()) they are set on the session at
    // once instead, when it is open and outside a transaction, and the
    // openings carry them no more until the session is closed or they are
    // set again: a transaction that changes one for itself (SET LOCAL, a
    // bound of its waits) leaves the session's as it was. Through a pooler
    // every opening carries them.
    void setTransactionSettings(const std::vector<std::pair<QByteArray, QByteArray>> &settings);
    // True when the session itself holds the settings (see above).
    bool sessionHoldsSettings() const { return m_sessionHolds; }
    // What every transaction of the session begins with, sent together in
    // one round trip (a pipeline) or ahead of the transaction's first
    // statement: BEGIN (READ ONLY when `readOnly`) and one statement that
    // sets the transaction's settings (none when there are none). Every path
    // that begins a transaction on the handle takes its statements from here.
    std::vector<PgStatement> opening(bool readOnly) const;
    // The same begun by `begin` (a statement that begins a transaction, sent
    // as it is: the driver's own for one the caller sent by its text).
    std::vector<PgStatement> opening(const QByteArray &begin) const;
    // The commands held back for the next statement.
    PgDeferred &deferred() const { return m_deferred; }
    // The results of reads sent ahead (ReadAhead), taken by a read alone
    // outside a transaction that runs the same statement with the same
    // values; anything else the session runs drops them.
    PgHeldReads &heldReads() const { return *m_held; }

private:
    bool command(const char *sql, const QString &what);
    PGconn *m_conn = nullptr;
    mutable PgStatements m_statements;
    bool m_named = false;
    PgStatement m_settings; // the statement that sets the transaction's settings; empty text: none
    bool m_sessionHolds = false; // the session holds them (a server reached directly)
    mutable PgDeferred m_deferred;
    std::unique_ptr<PgHeldReads> m_held;
};

// The commands held back on `database`'s session; null when it is not on a
// PgDriver.
PgDeferred *pgDeferred(const QSqlDatabase &database);
// Queues the held-back commands ahead of a batch the caller sends in
// pipeline mode (no sync of their own); the number queued, -1 when the
// connection refused them.
int pgSendDeferred(PGconn *conn, const std::vector<QByteArray> &commands);
// Reads the results of `count` commands so queued: null when all
// succeeded, else the first failure (the caller's to clear); the results of
// the rest are read and dropped. `gone` is set when the connection went.
PGresult *pgReadDeferred(PGconn *conn, int count, bool *gone);
// For the paths that send on the handle by themselves (a COPY, a read row
// by row): sends the held-back commands alone, one round trip, when there
// are any. False with `code` and `text` set when one of them failed.
bool pgFlushDeferred(const QSqlDatabase &database, QString *code, QString *text);
// libpq's transaction status as the server will see it once the held-back
// commands are sent: open while the opening is held back, in good order
// again when a rollback to a savepoint is held back.
int pgPredictedStatus(const QSqlDatabase &database, PGconn *conn);

// The driver's statements of `database`'s session; null when it is not on
// a PgDriver or keeps no statements on the session.
PgStatements *pgStatements(const QSqlDatabase &database);
// The driver of `database`; null when it is not a PgDriver.
PgDriver *pgDriver(const QSqlDatabase &database);

// Reads whatever is left up to a batch's sync, so that the handle leaves
// pipeline mode and serves the next statement.
void pgLeavePipeline(PGconn *conn);

// Sends `statement` by the extended protocol, unnamed (in a pipeline: queued).
bool pgSend(PGconn *conn, const PgStatement &statement);

// Begins a transaction on `conn` with `driver`'s opening() in one round trip
// (pipelined): true when every step succeeded; else false with the
// connection back outside any transaction and `error` (when given) set to
// the first failure's SQLSTATE and text.
bool pgBegin(PGconn *conn, const PgDriver &driver, bool readOnly, QString *state = nullptr, QString *text = nullptr);

// The text a value is sent to PostgreSQL as, on every path that sends
// values (the driver's statements, pipelines, reads on the handle); nullopt
// for NULL. False when the value cannot be sent: a text with a NUL
// character, which the server's texts cannot hold (it would cut the text
// short). pgNulRefusal() says so of the value at `position` (from 1), under
// the SQLSTATE PgNulRefusedState.
bool pgParameterText(const QVariant &v, std::optional<QByteArray> &out);
QString pgNulRefusal(qsizetype position);
inline constexpr char PgNulRefusedState[] = "22021";

// True when the server answered `sent`, a COMMIT, with ROLLBACK: the
// transaction had been aborted by a failure and nothing of it is stored,
// though no error came with the answer. Every path that commits fails it,
// with pgRolledBackCommitText() under the SQLSTATE PgAbortedState.
bool pgRolledBackCommit(const QByteArray &sent, const PGresult *r);
QString pgRolledBackCommitText();
inline constexpr char PgAbortedState[] = "25P02";

// Which step of a statement sent under its own savepoint failed; NotSent: a
// value the server cannot take refused it before anything was sent.
// Deferred: a command held back for it (PgDeferred) failed, and the
// statement did not run.
enum class SavepointStep { None, NotSent, Savepoint, Statement, Release, Deferred };

// Asks that the next run of `query` go out as one batch: SAVEPOINT `name`,
// the statement, RELEASE `name`, in one round trip. False (nothing asked)
// when the query is not on a PgDriver connection.
bool underSavepoint(QSqlQuery &query, const char *name);
// After such a run: the step that failed, or None.
SavepointStep failedStep(const QSqlQuery &query);

// Asks that the next run of `query`, when the connection holds no
// transaction, go out alone in a transaction that only reads: BEGIN READ
// ONLY, the statement, COMMIT, in one round trip, so that the server itself
// refuses a statement that would write (SQLSTATE 25006) and a text of
// several statements. False (nothing asked) when the query is not on a
// PgDriver connection.
bool readOnlyAlone(QSqlQuery &query);
// The command tag of the result `query` holds ("SELECT 3", "UPDATE 1",
// "SHOW"); empty when it holds none or is not on a PgDriver connection.
QByteArrayView commandTag(const QSqlQuery &query);

} // namespace db
