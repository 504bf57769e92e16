#pragma once
// Statements sent to PostgreSQL together, in one round trip, through the
// connection's own libpq handle (pipeline mode), their results read back in
// order. The server runs them one after the other, as if sent one by one:
// a statement that waits for a lock holds back the ones after it, and each
// later read sees what was committed before it starts. After a failure the
// statements after it up to the end of the batch are skipped.
//
// For work that runs a whole transaction itself, begun by addBegin() and
// ended by addCommit() in its batches or rollback(): usable only while the
// Sqlca holds no transaction of its own (nor a unit that did not begin).
// Work of the Sqlca's own live unit (usableInUnit()) leaves the unit's
// transaction in good order and the Sqlca's status as it should read.
// The driver holds no result open on the handle between statements.
#include "platform/db/Sqlca.h"
#include "platform/db/UnitBatch.h" // AheadStatement

#include <optional>
#include <vector>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace db {

class IntegerRows;

class PgPipeline {
public:
    explicit PgPipeline(Sqlca &sqlca);
    ~PgPipeline();
    PgPipeline(const PgPipeline &) = delete;
    PgPipeline &operator=(const PgPipeline &) = delete;

    // PostgreSQL with a libpq handle and no transaction open in the Sqlca.
    bool usable() const;
    // PostgreSQL with a libpq handle, inside the Sqlca's live unit (outside
    // atomic()) whose transaction is in good order.
    bool usableInUnit() const;

    // Queues a statement with "?" placeholders and its values, sent as the
    // driver sends them; a text with NUL fails the next run() before
    // anything is sent.
    void add(const QString &sql, const Params &params = {});
    // Queues each of `statements` so, in order.
    void add(const std::vector<AheadStatement> &statements);
    // Sends the statements queued since the last run and reads their
    // results. False when one failed: the Sqlca's status holds its error
    // (sqldbcode the SQLSTATE), the statements after it did not run.
    bool run();
    // The rows of statement `index` (from 0, of the last run) as whole
    // numbers, `columns` of them; false when it returned no rows or a value
    // is not a whole number.
    bool integers(int index, IntegerRows &out, int columns) const;
    // The rows statement `index` (from 0, of the last run) returned; 0 for
    // one that returned none.
    int rowCount(int index) const;
    // A value of statement `index`, row `row` and column `column` (from 0)
    // in the server's text form: a text, or a null QVariant for NULL (and
    // outside the result).
    QVariant value(int index, int row, int column) const;
    // The statement of the last run that failed (from 0); -1 when none did.
    int failedAt() const { return m_failedAt; }
    // The rows statement `index` of the last run changed.
    qint64 affected(int index) const;
    // The pipeline's unit: queues what begins its transaction (the first of
    // a batch: the driver's opening, BEGIN and the transaction's settings,
    // one statement among the indices), and the one that commits it (the
    // last).
    void addBegin();
    void addCommit();
    // Ends a transaction begun in a batch that failed or was given up:
    // ROLLBACK, one round trip.
    void rollback();

    // One bound for the whole action, as a unit of Sqlca has: the
    // pipeline's waits for other clients take db::standingWait() in all,
    // counted from the pipeline's making. addBound() queues the statement
    // that bounds the transaction's later waits to what is left (after
    // BEGIN, and at the head of each later batch); waitLeft() is the wait a
    // lock may take now (for addExamSiteLock).
    void addBound();
    int waitLeft(int waitMs) const;
    // The action's bound, for a transaction that goes on with the action
    // after the pipeline (see Transaction).
    const QDeadlineTimer &deadline() const { return m_deadline; }
    // The last run failed on a wait that ran out (a lock timeout, a
    // deadlock): the action ends with the busy sentence and is not tried
    // again.
    bool busy() const { return m_failedAt >= 0 && m_sqlca.isBusy(); }

private:
    Sqlca &m_sqlca;
    PGconn *m_conn = nullptr;
    struct Queued {
        QByteArray sql;
        std::vector<std::optional<QByteArray>> values;
        // False for the opening's statements after its BEGIN, which have no
        // place of their own among the indices (their failure is the
        // BEGIN's).
        bool counted = true;
    };
    std::vector<Queued> m_queued;
    // The first statement queued with a value no statement may carry (a
    // text with NUL), and why; -1 when none.
    int m_refusedAt = -1;
    QString m_refusal;
    std::vector<PGresult *> m_results;
    int m_failedAt = -1;
    QDeadlineTimer m_deadline;
    void clearResults();
};

} // namespace db
