/*
 * Queues SQL statements for one live transaction and runs them in the order added, either together
 * through a PgPipeline or one by one through the Sqlca. The index add() returns is what rows() and
 * affected() take once a run has succeeded. A batched run that succeeds sets m_first, and results
 * are then looked up in the pipeline; while it is -1 they come from m_rows and m_affected.
 */
#include "platform/db/UnitBatch.h"

#include "platform/db/PgPipeline.h"

namespace db {

bool ReadRows::next()
{
    if (!m_pipeline)
        return m_rows.next();
    // m_row starts at -1, before the first row: with m_count 2 the calls move to 0, then 1, then
    // return false.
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
    return int(m_statements.size()) - 1;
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
    m_rows.clear();
    m_affected.clear();
    if (!m_tx.usable())
        return false;
    for (const AheadStatement &s : m_statements) {
        m_rows.push_back(sqlca.exec(s.sql, s.params));
        // Stops at the first failure, whose rows are already stored but whose count is not, so
        // m_affected holds counts of successful statements only.
        if (sqlca.sqlcode < 0)
            return false;
        m_affected.push_back(sqlca.sqlnrows);
    }
    return true;
}

bool UnitBatch::runBehind(const std::vector<AheadStatement> &ahead, int *failedAt)
{
    *failedAt = -1;
    m_first = -1;
    if (!m_tx.usable())
        return false;
    for (const AheadStatement &s : ahead)
        m_pipeline->add(s.sql, s.params);
    for (const AheadStatement &s : m_statements)
        m_pipeline->add(s.sql, s.params);
    if (m_pipeline->run()) {
        m_first = int(ahead.size());
        return true;
    }
    // With two statements in `ahead`, a failure at 1 is reported as 1; one at 2 or later belongs
    // to the queue and leaves -1.
    if (m_pipeline->failedAt() < int(ahead.size()))
        *failedAt = m_pipeline->failedAt();
    return false;
}

ReadRows UnitBatch::rows(int index) const
{
    ReadRows out;
    if (index < 0 || size_t(index) >= m_statements.size())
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

qint64 UnitBatch::affected(int index) const
{
    if (index < 0 || size_t(index) >= m_statements.size())
        return 0;
    if (m_first >= 0)
        return m_pipeline->affected(m_first + index);
    return size_t(index) < m_affected.size() ? m_affected[size_t(index)] : 0;
}

} // namespace db
