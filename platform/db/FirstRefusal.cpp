#include "platform/db/FirstRefusal.h"

#include "platform/db/PgPipeline.h"

#include <QStringList>

#include <utility>
#include <vector>

#include <libpq-fe.h>

namespace db {

bool failureEndsAction(const Sqlca &sqlca)
{
    return sqlca.dialect().errorKind(sqlca.sqldbcode) != Dialect::ErrorKind::Other || sqlca.transactionEnded() ||
           !sqlca.engineInTransaction();
}

namespace {
constexpr qsizetype PartsAStep = 32;
using Part = std::pair<qsizetype, qsizetype>; // rows [first, second)
} // namespace

// Runs the parts of a step in order, each under a savepoint of its own; the
// parts before the first that failed or fell short stay, it and the ones
// after it are undone.
class RefusalSearch {
public:
    RefusalSearch(Sqlca &sqlca, const QString &sql, const PartValues &values)
        : m_sqlca(sqlca), m_sql(sql), m_values(values), m_pipeline(sqlca)
    {
        m_pipelined = m_pipeline.usableInUnit();
    }

    struct Step {
        qsizetype failed = -1; // the first part that failed or fell short
        bool stopped = false;
    };

    Step run(const std::vector<Part> &parts) { return m_pipelined ? runPipelined(parts) : runOneByOne(parts); }

    // Ends the search: on PostgreSQL the step's savepoints go with the
    // unit's next statement (or its end), the status staying that of the
    // row found. False when that failed (the status holds why).
    bool finish()
    {
        if (!m_pipelined || m_cleanup.isEmpty())
            return true;
        for (const QString &statement : std::as_const(m_cleanup))
            if (!m_sqlca.later(statement))
                return false;
        m_cleanup.clear();
        m_sqlca.m_transactionHasWork = true;
        return true;
    }

private:
    Step runOneByOne(const std::vector<Part> &parts)
    {
        for (size_t j = 0; j < parts.size(); ++j) {
            const auto [from, to] = parts[j];
            if (m_sqlca.atomic([&] { return m_sqlca.run(m_sql, m_values(from, to)) && m_sqlca.sqlnrows == to - from; }))
                continue;
            if (m_sqlca.sqlcode < 0 && failureEndsAction(m_sqlca))
                return {-1, true};
            return {qsizetype(j), false};
        }
        return {};
    }

    static QString savepoint(size_t j) { return QStringLiteral("ruvo_part_%1").arg(j); }

    // One batch: the last step's savepoints undone up to its failed part and
    // released, the unit's wait bound, then each part after a savepoint.
    Step runPipelined(const std::vector<Part> &parts)
    {
        for (const QString &statement : std::as_const(m_cleanup))
            m_pipeline.add(statement);
        const int head = int(m_cleanup.size()) + 1;
        m_cleanup.clear();
        const int wait = m_sqlca.waitLeft(standingWait());
        m_pipeline.add(m_sqlca.dialect().lockWait(wait));
        for (size_t j = 0; j < parts.size(); ++j) {
            m_pipeline.add(QStringLiteral("SAVEPOINT ") + savepoint(j));
            m_pipeline.add(m_sql, m_values(parts[j].first, parts[j].second));
        }
        const bool ran = m_pipeline.run();
        const int failedAt = m_pipeline.failedAt();
        if (!ran && failedAt <= head)
            return stop(false); // the batch's head, or the first savepoint
        if (!ran && failureEndsAction(m_sqlca))
            return stop(true);
        m_sqlca.m_waitSet = wait;
        // The first part that fell short, before any that failed.
        const size_t tried = ran ? parts.size() : size_t(failedAt - head) / 2;
        for (size_t j = 0; j < tried; ++j) {
            const qint64 rows = m_pipeline.affected(head + 2 * int(j) + 1);
            if (rows != parts[j].second - parts[j].first) {
                m_sqlca.setOk(rows, false);
                undoFrom(j);
                return {qsizetype(j), false};
            }
        }
        if (ran) {
            m_cleanup = {QStringLiteral("RELEASE SAVEPOINT ") + savepoint(0)};
            return {};
        }
        if ((failedAt - head) % 2 == 0)
            return stop(true); // a later savepoint that did not take
        undoFrom(tried);
        return {qsizetype(tried), false};
    }

    void undoFrom(size_t j)
    {
        m_cleanup = {QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint(j),
                     QStringLiteral("RELEASE SAVEPOINT ") + savepoint(0)};
    }

    // The search ends on the failure the status holds. When the step's
    // first savepoint took, the step is undone (as far as the connection
    // still serves), so that the unit's transaction is in order for its
    // end and what held a wait can still be asked; else a transaction left
    // aborted is one the unit can only roll back.
    Step stop(bool stepSavepoint)
    {
        const Sqlca::Status failure{m_sqlca.sqlcode, m_sqlca.sqldbcode, m_sqlca.sqlerrtext};
        if (stepSavepoint)
            undoFrom(0);
        if (!m_cleanup.isEmpty() && m_sqlca.isConnected()) {
            for (const QString &statement : std::as_const(m_cleanup))
                m_pipeline.add(statement);
            m_pipeline.run();
        }
        m_cleanup.clear();
        m_sqlca.sqlcode = failure.sqlcode;
        m_sqlca.sqldbcode = failure.sqldbcode;
        m_sqlca.sqlerrtext = failure.sqlerrtext;
        m_sqlca.checkEngine(true);
        return {-1, true};
    }

    Sqlca &m_sqlca;
    const QString &m_sql;
    const PartValues &m_values;
    PgPipeline m_pipeline;
    bool m_pipelined = false;
    QStringList m_cleanup; // the last step's savepoints, to undo or release
};

FirstRefusal findFirstRefusal(Sqlca &sqlca, qsizetype count, const QString &sql, const PartValues &values)
{
    RefusalSearch search(sqlca, sql, values);
    // [from, to) failed as one write with the rows before `from` written;
    // the rows from `to` on are not tried yet.
    qsizetype from = 0, to = count;
    while (from < to) {
        std::vector<Part> parts;
        const qsizetype tail = to < count ? 1 : 0;
        const qsizetype pieces = std::min(PartsAStep - tail, to - from);
        for (qsizetype k = 0; k < pieces; ++k)
            parts.emplace_back(from + (to - from) * k / pieces, from + (to - from) * (k + 1) / pieces);
        if (tail)
            parts.emplace_back(to, count);
        const RefusalSearch::Step step = search.run(parts);
        if (step.stopped)
            return {-1, true};
        if (step.failed < 0)
            break; // every part went in
        std::tie(from, to) = parts[size_t(step.failed)];
        if (to - from == 1)
            return search.finish() ? FirstRefusal{from, false} : FirstRefusal{-1, true};
    }
    return search.finish() ? FirstRefusal{} : FirstRefusal{-1, true};
}

} // namespace db
