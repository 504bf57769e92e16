/*
 * Collects reads of one live transaction and fetches their rows, in a single pipeline batch where
 * that is usable and otherwise through the Sqlca, one after the other. Both ways end in a
 * ReadRows, which hides from the caller where the rows are held. The caller adds the reads, runs
 * them, then asks for rows() by the index add() gave.
 */
#include "platform/db/UnitReads.h"

#include "platform/db/PgPipeline.h"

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

UnitReads::UnitReads(Transaction &tx) : m_tx(tx), m_pipeline(std::make_unique<PgPipeline>(tx.sqlca())) {}

UnitReads::~UnitReads() = default;

int UnitReads::add(const QString &sql, const Params &params)
{
    m_reads.push_back({sql, params});
    return int(m_reads.size()) - 1;
}

bool UnitReads::batched() const
{
    return m_pipeline->usableInUnit();
}

bool UnitReads::run()
{
    if (batched()) {
        int failedAt = -1;
        return runBehind({}, &failedAt);
    }
    Sqlca &sqlca = m_tx.sqlca();
    m_rows.clear();
    if (!m_tx.usable())
        return false;
    for (const Read &r : m_reads) {
        m_rows.push_back(sqlca.exec(r.sql, r.params));
        if (sqlca.sqlcode < 0)
            return false;
    }
    return true;
}

bool UnitReads::runBehind(const std::vector<AheadStatement> &ahead, int *failedAt)
{
    *failedAt = -1;
    // Reset before anything can fail, so that after a failed run rows() does not apply an earlier
    // run's offset to the pipeline.
    m_first = -1;
    if (!m_tx.usable())
        return false;
    for (const AheadStatement &s : ahead)
        m_pipeline->add(s.sql, s.params);
    for (const Read &r : m_reads)
        m_pipeline->add(r.sql, r.params);
    if (m_pipeline->run()) {
        // The results of `ahead` come first in the pipeline: behind two locks, read 0 is result 2
        // and read 1 is result 3.
        m_first = int(ahead.size());
        return true;
    }
    if (m_pipeline->failedAt() < int(ahead.size()))
        *failedAt = m_pipeline->failedAt();
    return false;
}

ReadRows UnitReads::rows(int index) const
{
    ReadRows out;
    if (index < 0 || size_t(index) >= m_reads.size())
        return out;
    if (m_first >= 0) {
        // A borrowed pointer: the pipeline belongs to this object, so batched rows must be read
        // before it is destroyed.
        out.m_pipeline = m_pipeline.get();
        out.m_index = m_first + index;
        out.m_count = m_pipeline->rowCount(out.m_index);
    } else if (size_t(index) < m_rows.size()) {
        out.m_rows = m_rows[size_t(index)];
    }
    return out;
}

} // namespace db
