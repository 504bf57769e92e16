#include "platform/db/FirstRefusal.h"

#include "platform/db/pg/PgPipeline.h"
#include "platform/db/Transaction.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

#include <utility>
#include <vector>

#include <libpq-fe.h>

namespace db {

bool failureEndsAction(const Sqlca &sqlca)
{
    return errorKind(sqlca.engine(), sqlca.sqldbcode) != ErrorKind::Other || sqlca.transactionEnded() ||
           !sqlca.engineInTransaction();
}

namespace {
// A range of at most SinglesAStep rows is tried row by row; a longer one
// in about as many parts as the square root of its rows, so that two steps
// name a row of it (each part a statement: a step of many costs the server
// a plan each).
constexpr qsizetype SinglesAStep = 64;
constexpr qsizetype FewestPartsAStep = 8;
constexpr qsizetype MostPartsAStep = 256;
qsizetype partsFor(qsizetype rows)
{
    if (rows <= SinglesAStep)
        return rows;
    return std::clamp(qsizetype(std::ceil(std::sqrt(double(rows)))), FewestPartsAStep, MostPartsAStep);
}
using Part = std::pair<qsizetype, qsizetype>; // rows [first, second)
// The savepoint of a batch that runs statements ahead of the list.
const QString ListSavepoint = QStringLiteral("ruvo_list");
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
        int aheadFailed = -1; // the statement ahead of the parts that failed
    };

    bool pipelined() const { return m_pipelined; }
    // Statements that go ahead of the next step's parts, in its batch.
    void setAhead(const std::vector<AheadStatement> &ahead) { m_ahead = ahead; }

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
    // With statements ahead of the parts they come after the bound, under
    // a savepoint of their own that holds the step's.
    Step runPipelined(const std::vector<Part> &parts)
    {
        for (const QString &statement : std::as_const(m_cleanup))
            m_pipeline.add(statement);
        int head = int(m_cleanup.size()) + 1;
        m_cleanup.clear();
        const int wait = m_sqlca.waitLeft(standingWait());
        m_pipeline.add(m_sqlca.sql().lockWait(wait));
        const std::vector<AheadStatement> ahead = std::exchange(m_ahead, {});
        const int aheadFrom = head + 1;
        if (!ahead.empty()) {
            m_pipeline.add(QStringLiteral("SAVEPOINT ") + ListSavepoint);
            m_pipeline.add(ahead);
            head = aheadFrom + int(ahead.size());
        }
        m_outer = ahead.empty() ? savepoint(0) : ListSavepoint;
        for (size_t j = 0; j < parts.size(); ++j) {
            m_pipeline.add(QStringLiteral("SAVEPOINT ") + savepoint(j));
            m_pipeline.add(m_sql, m_values(parts[j].first, parts[j].second));
        }
        const bool ran = m_pipeline.run();
        const int failedAt = m_pipeline.failedAt();
        const QStringList toList{QStringLiteral("ROLLBACK TO SAVEPOINT ") + ListSavepoint,
                                 QStringLiteral("RELEASE SAVEPOINT ") + ListSavepoint};
        if (!ran && !ahead.empty() && failedAt >= aheadFrom && failedAt < head) {
            // A statement ahead: the unit goes back to before the batch, at
            // once when the action ends with it (so that what held a wait
            // can still be asked), else with its next statement.
            Step step = failureEndsAction(m_sqlca) ? stop(toList) : restoreLater(toList);
            step.aheadFailed = failedAt - aheadFrom;
            return step;
        }
        if (!ran && failedAt <= head) // the batch's head, or the first savepoint
            return stop(!ahead.empty() && failedAt == head ? toList : QStringList());
        if (!ran && failureEndsAction(m_sqlca))
            return stop(undoList(0));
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
            m_cleanup = {QStringLiteral("RELEASE SAVEPOINT ") + m_outer};
            return {};
        }
        if ((failedAt - head) % 2 == 0)
            return stop(undoList(0)); // a later savepoint that did not take
        undoFrom(tried);
        return {qsizetype(tried), false};
    }

    // Undoes the parts from `j` on and ends the step's savepoints (the
    // batch's outermost one releases those inside it).
    QStringList undoList(size_t j) const
    {
        return {QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint(j), QStringLiteral("RELEASE SAVEPOINT ") + m_outer};
    }
    void undoFrom(size_t j) { m_cleanup = undoList(j); }

    // The search ends on the failure the status holds, the transaction put
    // back in order by `undo` with the unit's next statement.
    Step restoreLater(const QStringList &undo)
    {
        const Sqlca::Status failure{m_sqlca.sqlcode, m_sqlca.sqldbcode, m_sqlca.sqlerrtext};
        for (const QString &statement : undo)
            m_sqlca.later(statement);
        m_sqlca.checkEngine(true);
        m_sqlca.sqlcode = failure.sqlcode;
        m_sqlca.sqldbcode = failure.sqldbcode;
        m_sqlca.sqlerrtext = failure.sqlerrtext;
        return {-1, true};
    }

    // The search ends on the failure the status holds. When the step's
    // first savepoint took, `undo` puts the step back (as far as the
    // connection still serves), so that the unit's transaction is in order
    // for its end and what held a wait can still be asked; else (`undo`
    // empty) a transaction left aborted is one the unit can only roll back.
    Step stop(const QStringList &undo)
    {
        const Sqlca::Status failure{m_sqlca.sqlcode, m_sqlca.sqldbcode, m_sqlca.sqlerrtext};
        m_cleanup = undo;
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
    std::vector<AheadStatement> m_ahead;
    QString m_outer; // the last step's outermost savepoint
};

namespace {

// The list [0, count) tried in parts, step by step, as findFirstRefusal()
// tells it; `first`: the parts of the first step (0: as of a range that
// failed).
ListWrite searchList(RefusalSearch &search, qsizetype count, qsizetype first)
{
    // [from, to) failed as one write with the rows before `from` written;
    // the rows from `to` on are not tried yet. (At first nothing is tried.)
    qsizetype from = 0, to = count;
    while (from < to) {
        std::vector<Part> parts;
        const qsizetype tail = to < count ? 1 : 0;
        const qsizetype asked = std::exchange(first, 0);
        const qsizetype pieces = std::min(asked > 0 ? asked : partsFor(to - from), to - from);
        for (qsizetype k = 0; k < pieces; ++k)
            parts.emplace_back(from + (to - from) * k / pieces, from + (to - from) * (k + 1) / pieces);
        if (tail)
            parts.emplace_back(to, count);
        const RefusalSearch::Step step = search.run(parts);
        if (step.stopped)
            return {step.aheadFailed, {-1, true}};
        if (step.failed < 0)
            break; // every part went in
        std::tie(from, to) = parts[size_t(step.failed)];
        if (to - from == 1)
            return search.finish() ? ListWrite{-1, {from, false}} : ListWrite{-1, {-1, true}};
    }
    return search.finish() ? ListWrite{} : ListWrite{-1, {-1, true}};
}

} // namespace

FirstRefusal findFirstRefusal(Sqlca &sqlca, qsizetype count, const QString &sql, const PartValues &values)
{
    RefusalSearch search(sqlca, sql, values);
    return searchList(search, count, 0).refusal;
}

std::optional<ListWrite> writeListFindingRefusal(Sqlca &sqlca, qsizetype count, const QString &sql,
                                                 const PartValues &values, const std::vector<AheadStatement> &ahead)
{
    RefusalSearch search(sqlca, sql, values);
    if (!search.pipelined() || count <= 0)
        return std::nullopt;
    search.setAhead(ahead);
    // The list in a few parts (the cube root of its rows, halved: 14 for
    // 20,000), a statement each: few enough that a list that goes in whole
    // costs the server little more than as one statement, enough that two
    // more steps name a refused row.
    const qsizetype parts = std::clamp(qsizetype(std::ceil(std::cbrt(double(count)) / 2)), qsizetype(1), qsizetype(32));
    return searchList(search, count, parts);
}

FirstRefusal Transaction::tryInParts(qsizetype count, const QString &sql, const PartValues &values)
{
    if (!usable())
        return {-1, true};
    return findFirstRefusal(m_sqlca, count, sql, values);
}

} // namespace db
