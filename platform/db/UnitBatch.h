#pragma once
// Statements of one unit of work that do not wait for one another's
// answers, sent together: on PostgreSQL in one round trip through the
// connection's libpq handle (PgPipeline), with what the unit held back (its
// BEGIN) and with the locks asked for before them (db::lockExams); elsewhere
// one after the other through the Sqlca. Either way they run in the order
// queued, each under the locks taken before it, and one that fails fails
// the rest: on PostgreSQL the unit can then only be rolled back (its commit
// stores nothing), so a batch suits the steps after which a failure ends
// the action. Reads give their rows, writes the rows they changed, which
// the caller counts. A batch runs as often as statements are queued for it,
// each run numbering its own from 0; the last may commit the unit with them
// (commit(): on PostgreSQL in the same round trip).
//
//     db::UnitBatch reads(tx);
//     const int guards = reads.add(QStringLiteral("SELECT count(*) FROM …"), args);
//     const int rates = reads.add(QStringLiteral("SELECT … FROM t_sl"));
//     if (!db::lockExams(tx, {QStringLiteral("t_kgs")}, exams, reads))
//         return db::failureOutcome(sqlca);
//     db::ReadRows r = reads.rows(guards);
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"

#include <memory>
#include <vector>

namespace db {

class IntegerRows;
class PgPipeline;
class Transaction;

// The rows of one read of a UnitBatch, read forward (as Rows). Values come
// as the engine's driver gives them, or on PostgreSQL in the server's text
// form; both read alike through QVariant's conversions and ValueCodec's
// readers (readDecimal, …).
class ReadRows {
public:
    ReadRows() = default;
    bool next();
    QVariant value(int column) const;
    QString text(int column) const; // NULL reads as empty text
    bool isNull(int column) const;

private:
    friend class UnitBatch;
    Rows m_rows;
    const PgPipeline *m_pipeline = nullptr;
    int m_index = -1;
    int m_row = -1;
    int m_count = 0;
};

// A statement sent ahead of the batch's own (a lock), with its values.
struct AheadStatement {
    QString sql;
    Params params;
};

class UnitBatch {
public:
    // Inside the live unit `tx`.
    explicit UnitBatch(Transaction &tx);
    ~UnitBatch();
    UnitBatch(const UnitBatch &) = delete;
    UnitBatch &operator=(const UnitBatch &) = delete;

    // Queues a statement for the next run; its number (from 0) in that run
    // for rows() and affected().
    int add(const QString &sql, const Params &params = {});
    void add(const std::vector<AheadStatement> &statements);
    // Runs the statements queued: false after a failure (the Sqlca holds it).
    bool run();
    // Runs the statements queued and commits the unit with them (on
    // PostgreSQL COMMIT goes last in their round trip): true when the unit
    // stored them, as Transaction::commit() tells it. The unit is then over
    // either way, as after its commit(); the status holds a failure.
    bool commit();
    // The rows of read `index` after a run that succeeded.
    ReadRows rows(int index) const;
    // Those rows as whole numbers, `columns` of them; false when the read
    // gave a value that is not a whole number (or did not run).
    bool integers(int index, IntegerRows &out, int columns) const;
    // The rows write `index` changed in a run that succeeded.
    qint64 affected(int index) const;
    // The statement of the last run that failed (from 0); -1 when none did,
    // or one of the statements sent ahead of them failed.
    int failedAt() const { return m_failedAt; }

    // True when the statements go in one batch with statements sent ahead
    // of them (PostgreSQL inside the unit, outside atomic()).
    bool batched() const;
    // Runs `ahead`, then the statements queued, in one batch (only when
    // batched()): false after a failure, `failedAt` then the statement of
    // `ahead` that failed (from 0) or -1 when one of the queued failed.
    bool runBehind(const std::vector<AheadStatement> &ahead, int *failedAt);

private:
    // Sends the statements queued (from then on the last run's) in one
    // batch after `ahead`, with COMMIT last where `commit`.
    bool send(const std::vector<AheadStatement> &ahead, bool commit);
    Transaction &m_tx;
    std::unique_ptr<PgPipeline> m_pipeline;
    std::vector<AheadStatement> m_statements; // queued for the next run
    std::vector<AheadStatement> m_sent;       // of the last run
    int m_failedAt = -1;
    // Run through the Sqlca, one after the other: their rows and counts.
    std::vector<Rows> m_rows;
    std::vector<qint64> m_affected;
    // Batched: the place of the first statement among the batch's results.
    int m_first = -1;
};

} // namespace db
