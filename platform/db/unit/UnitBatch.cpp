/*
 * Queues the statements of a unit and sends them together through a pipeline when it is usable, or
 * else executes them one by one. add() fills the queue; run(), runBehind() or commit() moves it
 * into m_sent, and rows(), integers() and affected() then read results by position in it. m_first
 * tells these readers where to look: from 0 up it is the batch's first position in the pipeline,
 * while -1 leaves them to m_rows and m_affected.
 */
#include "platform/db/UnitBatch.h"

#include "platform/db/IntegerRows.h"
#include "platform/db/pg/PgPipeline.h"
#include "platform/db/Transaction.h"

#include <utility>

namespace db {

bool ReadRows::next()
{
    if (!m_pipeline)
        return m_rows.next();
    if (m_row + 1 >= m_count)
        return false;
    ++m_row;
    return true;
}

QVariant ReadRows::value(int column) const
{
    return m_pipeline ? m_pipeline->value(m_index, m_row, column) : m_rows.value(column);
}

QString ReadRows::text(int column) const
{
    return value(column).toString();
}

bool ReadRows::isNull(int column) const
{
    return m_pipeline ? m_pipeline->value(m_index, m_row, column).isNull() : m_rows.isNull(column);
}

UnitBatch::UnitBatch(Transaction &tx) : m_tx(tx), m_pipeline(std::make_unique<PgPipeline>(tx.sqlca())) {}

UnitBatch::~UnitBatch() = default;

int UnitBatch::add(const QString &sql, const Params &params)
{
    m_statements.push_back({sql, params});
    // The index holds for the next run only: running empties the queue, so numbering starts again
    // at 0.
    return int(m_statements.size()) - 1;
}

void UnitBatch::add(const std::vector<AheadStatement> &statements)
{
    m_statements.insert(m_statements.end(), statements.begin(), statements.end());
}

bool UnitBatch::batched() const
{
    return m_pipeline->usableInUnit();
}

bool UnitBatch::run()
{
    if (batched()) {
        int failedAt = -1;
        return runBehind({}, &failedAt);
    }
    Sqlca &sqlca = m_tx.sqlca();
    m_sent = std::exchange(m_statements, {});
    m_rows.clear();
    m_affected.clear();
    m_first = -1;
    m_failedAt = -1;
    if (!m_tx.usable())
        return false;
    // Stops at the first failure. When the third of five fails, m_rows has 3 entries, m_affected
    // has 2 and m_failedAt is 2, so affected(2) gives 0 and rows(3) is empty.
    for (const AheadStatement &s : m_sent) {
        m_rows.push_back(sqlca.exec(s.sql, s.params));
        if (sqlca.sqlcode < 0) {
            m_failedAt = int(m_rows.size()) - 1;
            return false;
        }
        m_affected.push_back(sqlca.sqlnrows);
    }
    return true;
}

bool UnitBatch::send(const std::vector<AheadStatement> &ahead, bool commit)
{
    m_sent = std::exchange(m_statements, {});
    m_first = -1;
    m_failedAt = -1;
    m_pipeline->add(ahead);
    m_pipeline->add(m_sent);
    if (commit)
        m_pipeline->addCommit();
    // Statements ahead take the first positions. With 2 ahead and 3 in the batch, a failure at 3
    // becomes m_failedAt 1, while one at 5, the COMMIT, leaves m_failedAt at -1.
    const int first = int(ahead.size());
    if (m_pipeline->run()) {
        m_first = first;
        return true;
    }
    if (m_pipeline->failedAt() >= first && m_pipeline->failedAt() < first + int(m_sent.size()))
        m_failedAt = m_pipeline->failedAt() - first;
    return false;
}

bool UnitBatch::runBehind(const std::vector<AheadStatement> &ahead, int *failedAt)
{
    *failedAt = -1;
    if (!m_tx.usable()) {
        m_sent = std::exchange(m_statements, {});
        m_first = m_failedAt = -1;
        return false;
    }
    if (send(ahead, false))
        return true;
    // Only a failure among the statements ahead is reported here; one in the batch itself is kept
    // in m_failedAt.
    if (m_pipeline->failedAt() < int(ahead.size()))
        *failedAt = m_pipeline->failedAt();
    return false;
}

bool UnitBatch::commit()
{
    Sqlca &sqlca = m_tx.sqlca();
    if (!batched()) {
        if (run())
            return m_tx.commit();
        m_tx.rollback(); // (the status stays the failed statement's)
        return false;
    }
    // The unit's own commit, its COMMIT sent after the statements queued.
    m_failedAt = -1;
    bool sent = false;
    sqlca.m_commitWith = [&] {
        sent = true;
        return send({}, true);
    };
    const bool committed = m_tx.commit();
    // The hook refers to this call's locals, so it must be gone before the function returns.
    sqlca.m_commitWith = nullptr;
    if (!sent)
        m_sent = std::exchange(m_statements, {});
    // A statement of the batch that failed is its own failure, not a commit
    // the database refused.
    if (!committed && m_failedAt >= 0)
        sqlca.m_explanation.clear();
    return committed;
}

ReadRows UnitBatch::rows(int index) const
{
    ReadRows out;
    if (index < 0 || size_t(index) >= m_sent.size())
        return out;
    if (m_first >= 0) {
        out.m_pipeline = m_pipeline.get();
        out.m_index = m_first + index;
        out.m_count = m_pipeline->rowCount(out.m_index);
    } else if (size_t(index) < m_rows.size()) {
        out.m_rows = m_rows[size_t(index)];
    }
    return out;
}

bool UnitBatch::integers(int index, IntegerRows &out, int columns) const
{
    out.m_columns = columns;
    out.m_values.clear();
    if (index < 0 || size_t(index) >= m_sent.size())
        return false;
    if (m_first >= 0)
        return m_pipeline->integers(m_first + index, out, columns);
    if (size_t(index) >= m_rows.size())
        return false;
    // Values are laid out row by row: rows (1, NULL) and (3, 4) with 2 columns give 1, an empty
    // entry, 3, 4. A value that is not whole ends this with false and leaves the earlier ones in
    // out, so out counts only when the result is true.
    for (Rows rows = m_rows[size_t(index)]; rows.next();) {
        for (int c = 0; c < columns; ++c) {
            const QVariant v = rows.value(c);
            bool whole = false;
            const qint64 n = v.toLongLong(&whole);
            if (v.isNull())
                out.m_values.emplace_back();
            else if (!whole)
                return false;
            else
                out.m_values.emplace_back(n);
        }
    }
    return true;
}

qint64 UnitBatch::affected(int index) const
{
    if (index < 0 || size_t(index) >= m_sent.size())
        return 0;
    if (m_first >= 0)
        return m_pipeline->affected(m_first + index);
    return size_t(index) < m_affected.size() ? m_affected[size_t(index)] : 0;
}

} // namespace db
