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
// the caller counts.
//
//     db::UnitBatch reads(tx);
//     const int guards = reads.add(QStringLiteral("SELECT count(*) FROM …"), args);
//     const int rates = reads.add(QStringLiteral("SELECT … FROM t_sl"));
//     if (!db::lockExams(tx, {QStringLiteral("t_kgs")}, exams, reads))
//         return db::failureOutcome(sqlca);
//     db::ReadRows r = reads.rows(guards);
#include "platform/db/Sqlca.h"

#include <memory>
#include <vector>

namespace db {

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

    // Queues a statement; its number (from 0) for rows() and affected().
    int add(const QString &sql, const Params &params = {});
    // Runs the statements queued: false after a failure (the Sqlca holds it).
    bool run();
    // The rows of read `index` after a run that succeeded.
    ReadRows rows(int index) const;
    // The rows write `index` changed in a run that succeeded.
    qint64 affected(int index) const;

    // True when the statements go in one batch with statements sent ahead
    // of them (PostgreSQL inside the unit, outside atomic()).
    bool batched() const;
    // Runs `ahead`, then the statements queued, in one batch (only when
    // batched()): false after a failure, `failedAt` then the statement of
    // `ahead` that failed (from 0) or -1 when one of the queued failed.
    bool runBehind(const std::vector<AheadStatement> &ahead, int *failedAt);

private:
    Transaction &m_tx;
    std::unique_ptr<PgPipeline> m_pipeline;
    std::vector<AheadStatement> m_statements;
    // Run through the Sqlca, one after the other: their rows and counts.
    std::vector<Rows> m_rows;
    std::vector<qint64> m_affected;
    // Batched: the place of the first statement among the batch's results.
    int m_first = -1;
};

} // namespace db
