/*
 * Sends several PostgreSQL reads in one pipelined round trip and keeps their results with the
 * connection's driver until the same statement with the same values asks for them. A caller queues
 * reads with add(), then send() runs them in one transaction and hands the results to PgHeldReads.
 * Queuing and looking up both build their key through readOf(), so text and values are converted
 * alike. Results left over are freed when the ReadAhead that sent them goes.
 */
#include "platform/db/ReadAhead.h"

#include "platform/db/dialect/PgSql.h"
#include "platform/db/pg/PgDriver.h"

#include <QSqlDatabase>
#include <libpq-fe.h>

#include <atomic>
#include <cstring>

namespace db {

namespace {

// Numbers each ReadAhead from 1 up, so that drop() frees its results and not another's on the same
// connection.
std::atomic<quint64> g_owners{0};

bool tuples(const PGresult *r)
{
    return r && PQresultStatus(r) == PGRES_TUPLES_OK;
}

// The last result of the next statement of a batch (null when the
// connection went or the batch has no more).
PGresult *statementResult(PGconn *c)
{
    PGresult *last = nullptr;
    // In pipeline mode PQgetResult returns null after each statement's results, so calls must
    // follow the order of sending. The caller owns what comes back.
    while (PGresult *r = PQgetResult(c)) {
        if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
            PQclear(last);
            PQclear(r);
            return nullptr;
        }
        PQclear(last);
        last = r;
    }
    return last;
}

} // namespace

// ---------------------------------------------------------------- held reads

QByteArray PgHeldReads::key(const QByteArray &text, const std::vector<const char *> &values)
{
    // Each value carries its length, so neighbours cannot run together: ab and then null add \0
    // 2:ab \0 N. An empty value adds 0: and stays apart from null.
    QByteArray k = text;
    for (const char *v : values) {
        if (!v) {
            k += '\0';
            k += 'N';
            continue;
        }
        const size_t n = std::strlen(v);
        k += '\0';
        k += QByteArray::number(qulonglong(n));
        k += ':';
        k.append(v, qsizetype(n));
    }
    return k;
}

// Takes ownership of the result. One already held under the key is freed first, because insert()
// overwrites the only pointer to it.
void PgHeldReads::hold(const QByteArray &key, PGresult *result, int takers, quint64 owner)
{
    auto it = m_held.find(key);
    if (it != m_held.end())
        PQclear(it->result);
    m_held.insert(key, Held{result, std::max(1, takers), owner});
}

// The caller must clear the result; null means nothing is held. With takers at 3, two calls get
// copies and the third gets the original, which removes the entry. If copying fails, the original
// goes out early and later takers find nothing.
PGresult *PgHeldReads::take(const QByteArray &key)
{
    auto it = m_held.find(key);
    if (it == m_held.end())
        return nullptr;
    if (it->takers > 1) {
        // (The copy keeps the command tag: a read's "SELECT n".)
        PGresult *copy = PQcopyResult(it->result, PG_COPYRES_TUPLES | PG_COPYRES_NOTICEHOOKS);
        if (copy) {
            --it->takers;
            return copy;
        }
    }
    PGresult *r = it->result;
    m_held.erase(it);
    return r;
}

void PgHeldReads::drop(quint64 owner)
{
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (it->owner == owner) {
            PQclear(it->result);
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
}

void PgHeldReads::clear()
{
    for (const Held &h : std::as_const(m_held))
        PQclear(h.result);
    m_held.clear();
}

// ---------------------------------------------------------------- read ahead

ReadAhead::ReadAhead(Sqlca &sqlca) : m_sqlca(sqlca), m_owner(++g_owners) {}

ReadAhead::~ReadAhead()
{
    if (m_sqlca.engine() != Engine::Postgres || !m_sqlca.isConnected())
        return;
    if (PgDriver *driver = pgDriver(m_sqlca.database()))
        driver->heldReads().drop(m_owner);
}

std::optional<ReadAhead::Read> ReadAhead::readOf(Sqlca &sqlca, const QString &sql, const Params &params)
{
    if (sqlca.engine() != Engine::Postgres || !Sqlca::isReadOnly(sql))
        return std::nullopt;
    Read read;
    read.text = PgSql::numberedPlaceholders(sql);
    read.values.resize(size_t(params.size()));
    std::vector<const char *> values(size_t(params.size()), nullptr);
    for (qsizetype i = 0; i < params.size(); ++i) {
        // As Sqlca::exec binds it and the driver sends it; a value the
        // driver would refuse leaves the read to run (and fail) alone.
        if (!pgParameterText(sqlca.bindValue(params[i]), read.values[size_t(i)]))
            return std::nullopt;
    }
    for (size_t i = 0; i < read.values.size(); ++i)
        values[i] = read.values[i] ? read.values[i]->constData() : nullptr;
    read.key = PgHeldReads::key(read.text, values);
    return read;
}

void ReadAhead::add(const QString &sql, const Params &params)
{
    std::optional<Read> read = readOf(m_sqlca, sql, params);
    if (!read)
        return;
    // The same read queued twice is sent once with takers at 2, which lets take() serve both.
    for (Read &r : m_reads) {
        if (r.key == read->key) {
            ++r.takers;
            return;
        }
    }
    read->takers = 1;
    m_reads.push_back(std::move(*read));
}

bool ReadAhead::holds(Sqlca &sqlca, const QString &sql, const Params &params)
{
    // A held result comes from a transaction of its own, so it does not answer a read inside the
    // caller's.
    if (sqlca.engine() != Engine::Postgres || !sqlca.isConnected() || sqlca.m_inTransaction)
        return false;
    PgDriver *driver = pgDriver(sqlca.database());
    if (!driver || driver->heldReads().empty())
        return false;
    const std::optional<Read> read = readOf(sqlca, sql, params);
    return read && driver->heldReads().holds(read->key);
}

int ReadAhead::send()
{
    std::vector<Read> reads;
    // The queue is emptied before the checks: reads that are not sent are forgotten here.
    reads.swap(m_reads);
    if (reads.empty() || m_sqlca.engine() != Engine::Postgres || !m_sqlca.isConnected() || m_sqlca.m_inTransaction ||
        m_sqlca.m_deadUnits > 0)
        return 0;
    PgDriver *driver = pgDriver(m_sqlca.database());
    PGconn *c = driver ? driver->connection() : nullptr;
    // The batch brings its own BEGIN and COMMIT, so it needs an idle connection with nothing
    // deferred.
    if (!c || PQstatus(c) != CONNECTION_OK || PQtransactionStatus(c) != PQTRANS_IDLE || !driver->deferred().empty())
        return 0;
    PgHeldReads &held = driver->heldReads();
    std::erase_if(reads, [&](const Read &r) { return held.holds(r.key); });
    if (reads.size() < 2)
        return 0;
    // The transaction's settings (its bound among them) as a read alone
    // takes them with its BEGIN.
    if (!m_sqlca.applyStandingWait())
        return 0;
    const std::vector<PgStatement> opening = driver->opening(true);
    if (PQenterPipelineMode(c) != 1)
        return 0;
    bool sent = true;
    for (const PgStatement &step : opening)
        sent = sent && pgSend(c, step);
    for (const Read &r : reads)
        sent = sent && pgSend(c, PgStatement{r.text, r.values});
    // After a failing statement the server skips the rest, COMMIT included, up to this sync.
    sent = sent && PQsendQueryParams(c, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
           PQpipelineSync(c) == 1;
    std::vector<PGresult *> results;
    bool opened = sent;
    if (sent) {
        for (size_t i = 0; i < opening.size(); ++i) {
            PGresult *r = statementResult(c);
            const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
            opened = opened && (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK);
            PQclear(r);
        }
        for (size_t i = 0; opened && i < reads.size(); ++i) {
            PGresult *r = statementResult(c);
            if (!tuples(r)) { // the reads after it were skipped
                PQclear(r);
                break;
            }
            results.push_back(r);
        }
    } else {
        // Part of the batch may already be queued; the sync gives it an end.
        PQpipelineSync(c);
    }
    pgLeavePipeline(c);
    if (PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) != PQTRANS_IDLE)
        PQclear(PQexec(c, "ROLLBACK")); // a read failed: its transaction is given up
    if (PQstatus(c) != CONNECTION_OK || PQtransactionStatus(c) != PQTRANS_IDLE) {
        for (PGresult *r : results)
            PQclear(r);
        return 0;
    }
    // The results are an unbroken prefix of the reads, so the indexes match: if the third of five
    // fails, the first two are held.
    for (size_t i = 0; i < results.size(); ++i)
        held.hold(reads[i].key, results[i], reads[i].takers, m_owner);
    return int(reads.size());
}

} // namespace db
