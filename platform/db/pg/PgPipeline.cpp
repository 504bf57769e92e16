/*
 * Sends a queue of statements to PostgreSQL in one batch of libpq's pipeline mode and keeps their
 * results to be read by index. add() numbers the placeholders and turns the values into text at
 * once; run() takes the queue, drops the results of the run before, sends, and reads back in the
 * order sent. The first failure is reported through the shared Sqlca, with its place in
 * m_failedAt. After a run, integers(), rowCount(), value() and affected() read the kept results,
 * which belong to the pipeline until the next run or its end.
 */
#include "platform/db/pg/PgPipeline.h"
#include "platform/db/dialect/PgSql.h"

#include <algorithm>

#include "platform/db/EngineHandles.h"
#include "platform/db/IntegerRows.h"
#include "platform/db/pg/PgDriver.h"

#include <QHash>
#include <QSet>

#include <charconv>
#include <utility>

#include <libpq-fe.h>

namespace db {

namespace {

// PgSql::numberedPlaceholders(sql), kept for the statements this thread
// sends again and again.
const QByteArray &numberedOnce(const QString &sql)
{
    // One table per thread, so no lock is needed. The returned reference lasts only until this
    // thread's next call, which may clear or rehash the table; add() copies the text at once.
    thread_local QHash<QString, QByteArray> texts;
    auto it = texts.constFind(sql);
    if (it != texts.cend())
        return *it;
    // Bounds the table: with 256 texts held, the next new one empties it first.
    if (texts.size() >= 256)
        texts.clear();
    return *texts.insert(sql, PgSql::numberedPlaceholders(sql));
}

} // namespace

PgPipeline::PgPipeline(Sqlca &sqlca) : m_sqlca(sqlca)
{
    if (sqlca.engine() == Engine::Postgres)
        m_conn = pgHandle(sqlca.database());
}

PgPipeline::~PgPipeline()
{
    clearResults();
}

// For a batch outside any transaction: both the client's own bookkeeping and libpq's status must
// say that none is open.
bool PgPipeline::usable() const
{
    return m_conn && !m_sqlca.inTransaction() && m_sqlca.m_deadUnits == 0 && PQpipelineStatus(m_conn) == PQ_PIPELINE_OFF &&
           PQtransactionStatus(m_conn) == PQTRANS_IDLE;
}

// For a batch inside an open unit. The predicted status is asked because a unit whose opening is
// still held back looks idle to libpq, though that opening will go out ahead of the batch.
bool PgPipeline::usableInUnit() const
{
    return m_conn && m_sqlca.inTransaction() && m_sqlca.m_unitDepth > 0 && !m_sqlca.m_ended &&
           m_sqlca.m_deadUnits == 0 && m_sqlca.m_atomicDepth == 0 && PQpipelineStatus(m_conn) == PQ_PIPELINE_OFF &&
           pgPredictedStatus(m_sqlca.database(), m_conn) == PQTRANS_INTRANS;
}

// A value that cannot be sent raises no error here: the first one is remembered and run() fails
// with it. With two counted statements queued, a text with a NUL as the second value of the next
// gives m_refusedAt 2 and a refusal naming position 2.
void PgPipeline::add(const QString &sql, const Params &params)
{
    watchStatement(sql);
    Queued q;
    q.sql = numberedOnce(sql);
    q.values.resize(size_t(params.size()));
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (!pgParameterText(m_sqlca.bindValue(params[i]), q.values[size_t(i)]) && m_refusedAt < 0) {
            // Sent as the driver sends it: never, the batch fails with it.
            m_refusedAt = int(std::count_if(m_queued.begin(), m_queued.end(), [](const Queued &q) { return q.counted; }));
            m_refusal = pgNulRefusal(i + 1);
        }
    }
    m_queued.push_back(std::move(q));
}

void PgPipeline::add(const std::vector<AheadStatement> &statements)
{
    for (const AheadStatement &s : statements)
        add(s.sql, s.params);
}

void PgPipeline::clearResults()
{
    for (PGresult *r : m_results)
        PQclear(r);
    m_results.clear();
}

// The queue is emptied before anything can fail, so a failed batch is not sent again by the next
// run; the caller must add its statements anew.
bool PgPipeline::run()
{
    clearResults();
    m_failedAt = -1;
    std::vector<Queued> queued;
    queued.swap(m_queued);
    // Comes before deferred->take(), so the commands held back for the unit stay held back when a
    // value is refused.
    if (m_refusedAt >= 0) {
        // A value no statement may carry: nothing of the batch is sent.
        m_failedAt = std::exchange(m_refusedAt, -1);
        m_sqlca.fail(QString::fromLatin1(PgNulRefusedState), m_refusal);
        return false;
    }
    auto connectionFailed = [&] {
        m_failedAt = 0;
        // The message is taken before the draining below, whose libpq calls may replace it.
        m_sqlca.fail(QStringLiteral("-1"), m_conn ? QString::fromUtf8(PQerrorMessage(m_conn)).trimmed()
                                                   : QStringLiteral("未连接数据库"));
        if (m_conn && PQpipelineStatus(m_conn) != PQ_PIPELINE_OFF) {
            // Read what comes back up to the end of the batch, so the handle
            // leaves pipeline mode and serves the driver again.
            PQpipelineSync(m_conn);
            // A null result only marks the end of one statement's results, so it ends the loop
            // only when the connection is bad too. The count bounds the loop: 3 queued statements
            // allow at most 20 rounds.
            for (int guard = 0; guard < 4 * int(queued.size()) + 8 && PQexitPipelineMode(m_conn) != 1; ++guard) {
                PGresult *r = PQgetResult(m_conn);
                if (!r && PQstatus(m_conn) != CONNECTION_OK)
                    break;
                PQclear(r);
            }
        }
        return false;
    };
    if (!m_conn || PQenterPipelineMode(m_conn) != 1)
        return connectionFailed();
    // What the unit held back (its opening, a savepoint's release) goes
    // first, in this batch.
    PgDeferred *deferred = pgDeferred(m_sqlca.database());
    // Taken only once pipeline mode is on, since take() counts the commands as sent.
    const std::vector<QByteArray> ahead = deferred ? deferred->take() : std::vector<QByteArray>();
    // A batch outside any transaction (nor after the opening of a unit held
    // back) runs alone in one that only reads, begun with the driver's
    // opening (the transaction's settings) and committed at its end; those
    // statements have no place among the indices.
    bool wrapped = false;
    // `ahead` must be empty because a held-back opening leaves libpq idle while a transaction is
    // about to begin. Two reads A and B under settings go out as five: BEGIN READ ONLY, the
    // settings, A, B, COMMIT.
    if (PQtransactionStatus(m_conn) == PQTRANS_IDLE && ahead.empty() && !queued.empty()) {
        if (const PgDriver *driver = pgDriver(m_sqlca.database())) {
            wrapped = true;
            if (!m_sqlca.m_inTransaction)
                m_sqlca.applyStandingWait();
            std::vector<Queued> alone;
            for (PgStatement &step : driver->opening(true))
                alone.push_back({std::move(step.text), std::move(step.values), false});
            for (Queued &q : queued)
                alone.push_back(std::move(q));
            alone.push_back({QByteArray("COMMIT"), {}, false});
            queued.swap(alone);
        }
    }
    // Each statement with values by its name on the session (the driver's
    // own), prepared in this batch where it is new and there is room.
    PgStatements *statements = pgStatements(m_sqlca.database());
    // Asked before anything is queued: libpq reports a handle with a command in progress as
    // active, not idle.
    const bool idle = PQtransactionStatus(m_conn) == PQTRANS_IDLE && ahead.empty();
    std::vector<QByteArray> preparing(queued.size()); // the statements prepared in this batch
    std::vector<bool> byName(queued.size(), false);
    // Names reserved in this batch, which name() does not know until prepared() is called. A text
    // queued twice is thus prepared once and run twice under the same name.
    QHash<QByteArray, QByteArray> batchNames;
    int closing = 0;
    // A run that ended in connectionFailed() never reached the settled() after its results, so its
    // reservations are settled here.
    if (statements)
        statements->settled();
    if (statements && idle) {
        // A set, since a text queued three times needs only one place. Asking name() also marks
        // the known statements as latest run, so that makeRoom() turns to others first.
        QSet<QByteArray> fresh;
        for (const Queued &q : queued)
            if (!q.values.empty() && statements->name(q.sql).isEmpty())
                fresh.insert(q.sql);
        statements->makeRoom(int(fresh.size()));
        closing = statements->sendClosing(m_conn);
        if (closing < 0)
            return connectionFailed();
    }
    // Queued after the closings and before the statements; the reading below must follow the same
    // order. Closings are sent only when `ahead` is empty, so a batch never carries both.
    const int held = pgSendDeferred(m_conn, ahead);
    if (held < 0)
        return connectionFailed();
    for (size_t i = 0; i < queued.size(); ++i) {
        const Queued &q = queued[i];
        std::vector<const char *> values;
        values.reserve(q.values.size());
        // A null pointer stands for NULL. No lengths are passed, so libpq takes each text up to
        // its terminating NUL. The pointers borrow from `queued`, which must not change before the
        // send.
        for (const auto &v : q.values)
            values.push_back(v ? v->constData() : nullptr);
        QByteArray name;
        if (statements && !values.empty()) {
            name = batchNames.value(q.sql);
            if (name.isEmpty())
                name = statements->name(q.sql);
            if (name.isEmpty()) {
                // No name means no room: the statement then goes unnamed through
                // PQsendQueryParams.
                name = statements->reserve(idle);
                if (!name.isEmpty()) {
                    if (PQsendPrepare(m_conn, name.constData(), q.sql.constData(), int(values.size()), nullptr) != 1)
                        return connectionFailed();
                    preparing[i] = name;
                    batchNames.insert(q.sql, name);
                }
            }
        }
        // True only for a statement run by a name that an earlier run, or an earlier place in this
        // batch, prepared; the failure handling at the end depends on it.
        byName[i] = !name.isEmpty() && preparing[i].isEmpty();
        const int sent = name.isEmpty() ? PQsendQueryParams(m_conn, q.sql.constData(), int(values.size()), nullptr,
                                                            values.data(), nullptr, nullptr, 0)
                                        : PQsendQueryPrepared(m_conn, name.constData(), int(values.size()),
                                                              values.data(), nullptr, nullptr, 0);
        if (sent != 1)
            return connectionFailed();
    }
    // The batch's single sync: after a failure the server skips whatever follows up to this point,
    // yet each skipped statement still gives a result to read.
    if (PQpipelineSync(m_conn) != 1)
        return connectionFailed();
    bool ok = true;
    int failedQueued = -1; // the failed statement among those queued
    QString code, text;
    // Statement i's place among the indices the callers see.
    std::vector<int> place(queued.size(), 0);
    for (size_t i = 0, counted = 0; i < queued.size(); ++i) {
        // An uncounted step takes the index of the counted statement before it, or 0. For BEGIN,
        // settings, A, B, COMMIT the places are 0, 0, 0, 1, 1, so a failing COMMIT is reported at
        // B.
        place[i] = std::max(0, int(counted) - (queued[i].counted ? 0 : 1));
        counted += queued[i].counted ? 1 : 0;
    }
    // Reads one result and the null that ends it, noting only the first failure; later ones are
    // just the skipped rest. False means no result came where one was due.
    auto next = [&](size_t i, bool keep) {
        PGresult *r = PQgetResult(m_conn);
        if (!r)
            return false;
        const ExecStatusType st = PQresultStatus(r);
        // Tested ahead of the status, because a COMMIT answered with ROLLBACK still arrives as
        // PGRES_COMMAND_OK.
        if (ok && pgRolledBackCommit(queued[i].sql, r)) {
            // The transaction was aborted before the batch: nothing stored.
            ok = false;
            m_failedAt = place[i];
            code = QString::fromLatin1(PgAbortedState);
            text = pgRolledBackCommitText();
        } else if (ok && st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            ok = false;
            m_failedAt = place[i];
            failedQueued = int(i);
            code = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
            text = QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
            if (code.isEmpty())
                code = QStringLiteral("-1");
            if (text.isEmpty())
                text = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        }
        if (keep)
            m_results.push_back(r);
        else
            PQclear(r);
        PQclear(PQgetResult(m_conn)); // the end of this statement's results
        return true;
    };
    if (!PgStatements::readClosing(m_conn, closing))
        return connectionFailed();
    bool gone = false;
    // The results of the skipped statements still have to be read below; with `ok` already false,
    // they cannot overwrite this error.
    if (PGresult *failed = pgReadDeferred(m_conn, held, &gone)) {
        // The batch did not run: it fails at its first statement.
        ok = false;
        m_failedAt = 0;
        code = QString::fromLatin1(PQresultErrorField(failed, PG_DIAG_SQLSTATE));
        text = QString::fromUtf8(PQresultErrorMessage(failed)).trimmed();
        if (code.isEmpty())
            code = QStringLiteral("-1");
        PQclear(failed);
    }
    if (gone)
        return connectionFailed();
    for (size_t i = 0; i < queued.size(); ++i) {
        // A prepare has a result of its own ahead of the run's. It is read at the same place, so
        // its failure counts as its statement's, and dropped to keep the indices in step.
        if (!preparing[i].isEmpty()) {
            const bool wasOk = ok;
            if (!next(i, false))
                return connectionFailed();
            // Registered only once the server took it. A later failure in the batch does not undo
            // this, as a rollback leaves prepared statements in place.
            if (wasOk && ok)
                statements->prepared(queued[i].sql, preparing[i]);
        }
        if (!next(i, queued[i].counted))
            return connectionFailed();
    }
    if (statements)
        statements->settled();
    PGresult *sync = PQgetResult(m_conn);
    const bool synced = sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
    PQclear(sync);
    if (!synced || PQexitPipelineMode(m_conn) != 1)
        return connectionFailed();
    // After a failure the COMMIT was skipped and the transaction is still open. This must wait
    // until pipeline mode is left, where PQexec works again. A batch inside a unit is not rolled
    // back here.
    if (wrapped && PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        PQclear(PQexec(m_conn, "ROLLBACK")); // the transaction alone failed
    if (!ok) {
        // A statement the session no longer knows, or one whose result a
        // table altered since has changed: prepared afresh next time.
        if (statements && failedQueued >= 0 && size_t(failedQueued) < byName.size() && byName[size_t(failedQueued)]) {
            if (code == QLatin1String("26000"))
                statements->lost();
            else if (code == QLatin1String("0A000"))
                statements->forget(queued[size_t(failedQueued)].sql);
        }
        m_sqlca.fail(code, text);
        return false;
    }
    m_sqlca.setOk(0, false);
    return true;
}

// Values go row by row: with 2 columns, row 3 column 1 is at 3 * 2 + 1 = 7. Columns beyond
// `columns` are ignored and NULL becomes an empty entry. On false, `out` may hold the values read
// so far and must not be used.
bool PgPipeline::integers(int index, IntegerRows &out, int columns) const
{
    out.m_columns = columns;
    out.m_values.clear();
    if (index < 0 || size_t(index) >= m_results.size())
        return false;
    PGresult *r = m_results[size_t(index)];
    if (PQresultStatus(r) != PGRES_TUPLES_OK || PQnfields(r) < columns)
        return false;
    const int rows = PQntuples(r);
    out.m_values.reserve(size_t(rows) * size_t(columns));
    for (int row = 0; row < rows; ++row)
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(r, row, c)) {
                out.m_values.emplace_back();
                continue;
            }
            const char *text = PQgetvalue(r, row, c);
            const char *end = text + PQgetlength(r, row, c);
            qint64 v = 0;
            const auto [stop, error] = std::from_chars(text, end, v);
            // The whole cell must be one number that fits qint64: "12" passes, while "1.5" stops
            // at the point and fails, as does an empty text.
            if (error != std::errc() || stop != end || text == end)
                return false;
            out.m_values.emplace_back(v);
        }
    return true;
}

// Gives 0 for an index without a result, a failed statement and a command that returns no rows
// alike.
int PgPipeline::rowCount(int index) const
{
    if (index < 0 || size_t(index) >= m_results.size())
        return 0;
    PGresult *r = m_results[size_t(index)];
    return PQresultStatus(r) == PGRES_TUPLES_OK ? PQntuples(r) : 0;
}

// Gives text whatever the column's type, so an integer 7 comes as "7". An invalid QVariant stands
// both for NULL and for a place outside the result.
QVariant PgPipeline::value(int index, int row, int column) const
{
    if (row < 0 || row >= rowCount(index))
        return {};
    PGresult *r = m_results[size_t(index)];
    if (column < 0 || column >= PQnfields(r) || PQgetisnull(r, row, column))
        return {};
    return QString::fromUtf8(PQgetvalue(r, row, column), PQgetlength(r, row, column));
}

qint64 PgPipeline::affected(int index) const
{
    if (index < 0 || size_t(index) >= m_results.size())
        return 0;
    // PQcmdTuples gives the count as text, "3" after UPDATE 3, and an empty text where the command
    // has none, which converts to 0.
    return QByteArray(PQcmdTuples(m_results[size_t(index)])).toLongLong();
}

// Queued like any other statement, so its result takes an index of its own; run() fails the batch
// if the server answers it with ROLLBACK.
void PgPipeline::addCommit()
{
    add(QStringLiteral("COMMIT"));
}

} // namespace db
