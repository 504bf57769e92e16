#pragma once
// Statements sent to PostgreSQL together, in one round trip, through the
// connection's own libpq handle (pipeline mode), their results read back in
// order. The server runs them one after the other, as if sent one by one:
// a statement that waits for a lock holds back the ones after it, and each
// later read sees what was committed before it starts. After a failure the
// statements after it up to the end of the batch are skipped.
//
// Work of the Sqlca's own live unit (usableInUnit()) leaves the unit's
// transaction in good order and the Sqlca's status as it should read; its
// commit goes last in the batch that ends it (UnitBatch::commit). Outside
// any transaction (usable()) a batch only reads: it runs alone in a
// transaction that reads, begun and committed around it.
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

    // PostgreSQL with a libpq handle and no transaction open in the Sqlca:
    // for a batch of reads alone.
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
    // Queues the COMMIT of the Sqlca's unit, last in the batch that ends it
    // (UnitBatch::commit).
    void addCommit();

private:
    Sqlca &m_sqlca;
    PGconn *m_conn = nullptr;
    struct Queued {
        QByteArray sql;
        std::vector<std::optional<QByteArray>> values;
        // False for the statements that wrap a batch of reads alone in its
        // transaction, which have no place among the indices.
        bool counted = true;
    };
    std::vector<Queued> m_queued;
    // The first statement queued with a value no statement may carry (a
    // text with NUL), and why; -1 when none.
    int m_refusedAt = -1;
    QString m_refusal;
    std::vector<PGresult *> m_results;
    int m_failedAt = -1;
    void clearResults();
};

} // namespace db
