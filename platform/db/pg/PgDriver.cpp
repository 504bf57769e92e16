/*
 * Runs Qt SQL queries on a PostgreSQL session through libpq, batching several commands into one
 * round trip where it can. A query's values become parameter texts in PgResult::exec(), and
 * PgResult::run() then picks the route: after held-back commands, under a savepoint, alone in a
 * read-only transaction, by a name prepared on the session, or as plain text. The driver object
 * owns the connection and the state its results share: statement names, held-back commands,
 * transaction settings and results read ahead. A route that enters pipeline mode has to read its
 * batch to the end and leave that mode before the handle can take another statement.
 */
#include "platform/db/pg/PgDriver.h"

#include "platform/db/dialect/PgSql.h"
#include "platform/db/ReadAhead.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

// libpq declares PGconn without its definition, so Qt has to be told that the pointer is opaque
// before handle() can put it into a QVariant.
Q_DECLARE_OPAQUE_POINTER(PGconn *)
Q_DECLARE_METATYPE(PGconn *)

namespace db {

namespace {

// The server's numbers of the types read as something other than text.
enum : Oid {
    // Built-in types have fixed numbers in the server's catalog, so PQftype() can be compared with
    // them without asking the server.
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    RegprocOid = 24,
    XidOid = 28,
    CidOid = 29,
    Float4Oid = 700,
    Float8Oid = 701,
    DateOid = 1082,
    TimeOid = 1083,
    TimestampOid = 1114,
    TimestampTzOid = 1184,
    TimeTzOid = 1266,
    NumericOid = 1700,
};

// One mapping for data(), record() and SentValues::form(), so that the type a column announces and
// the way its text is read stay in step. A type not named here, such as uuid or json, is given as
// text.
QMetaType columnType(Oid oid)
{
    switch (oid) {
    case BoolOid:
        return QMetaType::fromType<bool>();
    case Int8Oid:
        return QMetaType::fromType<qlonglong>();
    case Int2Oid:
    case Int4Oid:
    case RegprocOid:
    case XidOid:
    case CidOid:
        return QMetaType::fromType<int>();
    // A numeric column is announced as double even where data() returns its digits as a string
    // under the high-precision policy.
    case NumericOid:
    case Float4Oid:
    case Float8Oid:
        return QMetaType::fromType<double>();
    case DateOid:
        return QMetaType::fromType<QDate>();
    case TimeOid:
    case TimeTzOid:
        return QMetaType::fromType<QTime>();
    case TimestampOid:
    case TimestampTzOid:
        return QMetaType::fromType<QDateTime>();
    case ByteaOid:
        return QMetaType::fromType<QByteArray>();
    default:
        return QMetaType::fromType<QString>();
    }
}

// Null counts as failed, so callers can pass what a broken connection gave them. A step the server
// skipped because an earlier one in the pipeline failed (PGRES_PIPELINE_ABORTED) counts as failed
// too.
bool succeeded(const PGresult *r)
{
    const ExecStatusType status = PQresultStatus(r);
    return r && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
}

// The failure of `r` (null: of the connection itself), the SQLSTATE as the
// native code.
QSqlError failure(PGconn *conn, const PGresult *r, QSqlError::ErrorType type)
{
    // The text falls back in steps: the result's message, the connection's, then a fixed sentence.
    // The native code stays empty when the server named no SQLSTATE, which is how a lost
    // connection differs from a refused statement.
    const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    QString text = r ? QString::fromUtf8(PQresultErrorMessage(r)).trimmed() : QString();
    if (text.isEmpty() && conn)
        text = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    if (text.isEmpty())
        text = QStringLiteral("与数据库的连接已断开");
    return QSqlError(QStringLiteral("PostgreSQL"), text, type, state ? QString::fromLatin1(state) : QString());
}


// Reads every result of what was sent, in order.
std::vector<PGresult *> allResults(PGconn *conn)
{
    // libpq takes no further command until PQgetResult() has returned null, so the reading goes to
    // the end even when an early result already decides the outcome. The caller owns the results.
    std::vector<PGresult *> results;
    while (PGresult *r = PQgetResult(conn))
        results.push_back(r);
    return results;
}

// PQclear() accepts null, which callers rely on: they swap the result they want out of the vector
// and leave a null behind.
void clearAll(std::vector<PGresult *> &results)
{
    for (PGresult *r : results)
        PQclear(r);
    results.clear();
}

// The last result of the statement sent (in pipeline mode: of the next
// statement of the batch); null when the connection went.
PGresult *nextInBatch(PGconn *c)
{
    // In pipeline mode a null ends the results of one statement, so each call consumes exactly one
    // statement: BEGIN, a query and COMMIT need three calls. The sync is read with a single
    // PQgetResult() instead, since no null follows it.
    PGresult *last = nullptr;
    while (PGresult *r = PQgetResult(c)) {
        // A failure the server named (the session ended by it, say) stays
        // over what libpq adds after it (the connection closed).
        if (last && !succeeded(last) && PQresultErrorField(last, PG_DIAG_SQLSTATE)) {
            PQclear(r);
            continue;
        }
        PQclear(last);
        last = r;
    }
    return last;
}

// Reads whatever is left up to the batch's sync, so that the handle leaves
// pipeline mode and serves the next statement.
void leavePipeline(PGconn *c)
{
    // PQexitPipelineMode() refuses while results are pending, so each turn reads one and tries
    // again. A null may just separate two statements, so it ends the loop only when the connection
    // is down; the bound of 16 turns ends it otherwise.
    for (int guard = 0; guard < 16 && PQexitPipelineMode(c) != 1; ++guard) {
        PGresult *r = PQgetResult(c);
        if (!r && PQstatus(c) != CONNECTION_OK)
            break;
        PQclear(r);
    }
}

// False for null and for failures that libpq raised itself, as neither has an SQLSTATE.
bool stateIs(const PGresult *r, const char *state)
{
    const char *s = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    return s && qstrcmp(s, state) == 0;
}

// `text` run unnamed with `values`.
PGresult *runUnnamed(PGconn *c, const QByteArray &text, const std::vector<const char *> &values)
{
    // The parameter types are left for the server to infer and the values go as texts. The
    // extended protocol used here refuses a text of several statements. Null also stands for a
    // send that failed.
    return PQsendQueryParams(c, text.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0) == 1
               ? nextInBatch(c)
               : nullptr;
}

// `text` run by `name` (prepared first in the same round trip when `parse`),
// after the closing of the statements given up when `idle`. The result of
// the statement, or of its preparation when the server refused that (the
// statement itself then did not run); null when the connection went.
PGresult *runPrepared(PGconn *c, PgStatements &statements, const QByteArray &text, const QByteArray &name, bool parse,
                      bool idle, const std::vector<const char *> &values)
{
    const int count = int(values.size());
    // The common case needs no pipeline: the name is known and nothing can be closed now, so one
    // message and its answer are enough. Closings that wait while a transaction is open do not
    // count here.
    if (!parse && !(idle && statements.closingPending()))
        return PQsendQueryPrepared(c, name.constData(), count, values.data(), nullptr, nullptr, 0) == 1 ? nextInBatch(c)
                                                                                                       : nullptr;
    if (PQenterPipelineMode(c) != 1)
        return nullptr;
    // A DEALLOCATE that failed inside an open transaction would abort it, so names are closed only
    // when idle. The closings carry their own sync, which keeps a failure among them from skipping
    // the statement behind it.
    const int closing = idle ? statements.sendClosing(c) : 0;
    // The chain stops at the first send that fails. The order matters: the statement refers to a
    // name that the step before it may have just created.
    const bool sent = closing >= 0 &&
                      (!parse || PQsendPrepare(c, name.constData(), text.constData(), count, nullptr) == 1) &&
                      PQsendQueryPrepared(c, name.constData(), count, values.data(), nullptr, nullptr, 0) == 1 &&
                      PQpipelineSync(c) == 1;
    PGresult *result = nullptr;
    // Results come back in the order sent, so those of the closings have to be read off before the
    // preparation's can be.
    if (sent && PgStatements::readClosing(c, closing)) {
        PGresult *prepared = parse ? nextInBatch(c) : nullptr;
        // The name is recorded as soon as the server confirms it, even if the run then fails: a
        // prepared statement belongs to the session and outlives a rollback.
        if (prepared && succeeded(prepared))
            statements.prepared(text, name);
        // No answer to the preparation means the connection went, so there is no run left to read.
        PGresult *ran = !parse || prepared ? nextInBatch(c) : nullptr;
        // After a refused preparation the run's own result says just that it was skipped; the
        // preparation's result carries the reason, so that one is returned.
        if (parse && prepared && !succeeded(prepared)) {
            PQclear(ran);
            result = prepared;
        } else {
            PQclear(prepared);
            result = ran;
        }
    } else if (!sent) {
        // What was queued before the failed send still needs a sync to close the batch, or
        // leavePipeline() would have no end to read up to.
        PQpipelineSync(c);
    }
    leavePipeline(c);
    return result;
}

// The statement with values by its name on the session, prepared in the
// round trip of its first run. One the server no longer runs by its name
// (gone from the session, or its result changed by a table altered since)
// is prepared afresh: run again at once when no transaction was open (the
// failed run changed nothing), else the failure stands, as any failed
// statement ends the transaction, and its next run prepares it anew.
PGresult *runByName(PGconn *c, PgStatements *statements, const QByteArray &text, const std::vector<const char *> &values)
{
    const int count = int(values.size());
    // Statements without values stay out of the name table, as do those of a session where no
    // names are kept.
    if (!statements || values.empty())
        return runUnnamed(c, text, values);
    // Taken before anything is sent, as it decides two things: whether old names may be closed in
    // this round trip, and whether a failed run may be repeated.
    const bool idle = PQtransactionStatus(c) == PQTRANS_IDLE;
    // At most two turns: the second happens after a known name turned out to be stale, and its
    // outcome is returned whatever it is.
    for (int attempt = 0;; ++attempt) {
        QByteArray name = statements->name(text);
        const bool known = !name.isEmpty();
        if (!known) {
            // Reservations left by an earlier run are given back first, so that makeRoom() and
            // reserve() count real use. In an open transaction nothing is given up, and reserve()
            // may then find the table full.
            statements->settled();
            if (idle)
                statements->makeRoom(1);
            name = statements->reserve(idle);
        }
        // No free place for a name: the statement still runs, just without being kept.
        if (name.isEmpty())
            return runUnnamed(c, text, values);
        PGresult *r = runPrepared(c, *statements, text, name, !known, idle, values);
        // Gives back the place of a preparation that was refused; a confirmed one has already
        // become an entry.
        statements->settled();
        // A statement prepared in this very run cannot have been stale, so its failure is its own
        // and is not repeated.
        if (!known || attempt > 0 || succeeded(r))
            return r;
        // An unknown name means the session no longer has its statements, so the whole table goes.
        // A changed result type concerns this statement alone. A statement that raises 0A000 for a
        // reason of its own costs one more run and is then returned by the check on attempt.
        if (stateIs(r, "26000"))
            statements->lost();
        else if (stateIs(r, "0A000"))
            statements->forget(text);
        else
            return r;
        // Inside a transaction the failure has already aborted it, and a second run would just be
        // refused for that.
        if (!idle || PQtransactionStatus(c) != PQTRANS_IDLE)
            return r;
        PQclear(r);
    }
}

// `text` in a transaction of its own that only reads, all in one round trip:
// the closing of the statements given up, the transaction's opening (BEGIN
// READ ONLY and its settings, PgDriver::opening), the statement (with
// values by its name on the session where statements are kept there,
// prepared first when new, as runByName does), COMMIT. The server refuses a
// statement that would write (SQLSTATE 25006) and, the text going out by
// the extended protocol, a text of several statements. Only while the
// connection holds no transaction. The statement's result, or the first
// failure (the statement then stored nothing; the aborted transaction is
// rolled back); null when the connection went. A statement the server no
// longer runs by its name is prepared afresh and run once more, as by
// runByName.
PGresult *runReadOnly(PGconn *c, const PgDriver &driver, PgStatements *statements, const QByteArray &text,
                      const std::vector<const char *> &values)
{
    const int count = int(values.size());
    // Built once, since both attempts open the same transaction.
    const std::vector<PgStatement> opening = driver.opening(true);
    for (int attempt = 0;; ++attempt) {
        QByteArray name;
        bool parse = false;
        // As in runByName(), only a statement with values gets a name. The caller guarantees an
        // idle connection, so old names can be given up and closed here. If reserve() still
        // refuses, the name stays empty and the statement goes unnamed.
        if (statements && count > 0) {
            name = statements->name(text);
            if (name.isEmpty()) {
                statements->settled();
                statements->makeRoom(1);
                name = statements->reserve(true);
                parse = !name.isEmpty();
            }
        }
        // Found in the table before this run, as opposed to just reserved; only such a name can be
        // stale and earn a second attempt.
        const bool known = !name.isEmpty() && !parse;
        if (PQenterPipelineMode(c) != 1)
            return nullptr;
        // Goes ahead of the BEGIN and ends with its own sync, so that the closings stay outside
        // the read-only transaction.
        const int closing = statements ? statements->sendClosing(c) : 0;
        bool sent = closing >= 0;
        for (const PgStatement &step : opening)
            sent = sent && pgSend(c, step);
        if (sent && parse)
            sent = PQsendPrepare(c, name.constData(), text.constData(), count, nullptr) == 1;
        if (sent)
            sent = name.isEmpty()
                       ? PQsendQueryParams(c, text.constData(), count, nullptr, values.data(), nullptr, nullptr, 0) == 1
                       : PQsendQueryPrepared(c, name.constData(), count, values.data(), nullptr, nullptr, 0) == 1;
        // COMMIT is queued without waiting for the statement. If an earlier step fails, the server
        // skips everything up to the sync, COMMIT included, and the transaction is left open in
        // error for the ROLLBACK below.
        sent = sent && PQsendQueryParams(c, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
               PQpipelineSync(c) == 1;
        PGresult *result = nullptr;
        if (sent && PgStatements::readClosing(c, closing)) {
            // Each step's result in order (the opening's, the preparation's,
            // the statement's, the commit's); the first that failed is the
            // answer (the steps after it were skipped), else the statement's.
            const size_t prepareAt = opening.size();
            // With BEGIN, one settings statement and a preparation, the steps are 0 BEGIN, 1
            // settings, 2 preparation, 3 statement, 4 COMMIT: prepareAt is 2, statementAt 3 and
            // total 5. Without a preparation the statement moves to 2 and total is 4.
            const size_t statementAt = prepareAt + (parse ? 1 : 0);
            const size_t total = statementAt + 2;
            std::vector<PGresult *> steps;
            while (steps.size() < total) {
                PGresult *r = nextInBatch(c);
                if (!r)
                    break;
                // Recorded at once rather than after the loop, because the name exists on the
                // server even if the statement or the COMMIT fails.
                if (parse && steps.size() == prepareAt && succeeded(r))
                    statements->prepared(text, name);
                steps.push_back(r);
            }
            // A missing step counts as failed. If the connection goes after two results, failed is
            // 2, which lies beyond steps, so result stays null and the caller reports the
            // connection.
            size_t failed = total;
            for (size_t i = 0; i < total && failed == total; ++i)
                if (i >= steps.size() || !succeeded(steps[i]))
                    failed = i;
            const size_t answer = failed == total ? statementAt : failed;
            // The answer is swapped out so that clearAll() frees the other steps and not the one
            // returned.
            if (answer < steps.size())
                std::swap(result, steps[answer]);
            clearAll(steps);
        } else if (!sent) {
            PQpipelineSync(c);
        }
        leavePipeline(c);
        if (statements)
            statements->settled();
        // Leaves the connection idle, as the caller found it; both a second attempt and the next
        // statement depend on that.
        if (PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) != PQTRANS_IDLE)
            PQclear(PQexec(c, "ROLLBACK"));
        if (!known || attempt > 0 || succeeded(result))
            return result;
        if (stateIs(result, "26000"))
            statements->lost();
        else if (stateIs(result, "0A000"))
            statements->forget(text);
        else
            return result;
        // Still not idle means the ROLLBACK did not get through, so there is no clean ground for
        // another attempt.
        if (PQtransactionStatus(c) != PQTRANS_IDLE)
            return result;
        PQclear(result);
    }
}

} // namespace

// An empty `out` with true means SQL NULL. False means the value cannot be sent, and `out` must
// then not be used.
bool pgParameterText(const QVariant &v, std::optional<QByteArray> &out)
{
    out.reset();
    if (!v.isValid() || v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString: {
        const auto &text = *static_cast<const QString *>(v.constData());
        // In Qt 6 QVariant::isNull() does not look inside a string, so a null QString is caught
        // here. An empty string that is not null goes out as ''.
        if (text.isNull())
            return true;
        // Values are passed to libpq as C strings without lengths, so a zero character would
        // silently cut the text off.
        if (text.contains(QChar(u'\0')))
            return false;
        out = text.toUtf8();
        return true;
    }
    case QMetaType::QByteArray: {
        const auto &bytes = *static_cast<const QByteArray *>(v.constData());
        // The server's hex form for bytea: the bytes 01 AB become \x01ab. A null array leaves SQL
        // NULL.
        if (!bytes.isNull())
            out = "\\x" + bytes.toHex();
        return true;
    }
    case QMetaType::Bool:
        out = v.toBool() ? QByteArray("true") : QByteArray("false");
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        // The shortest form that reads back as the same double: 0.1 goes out as 0.1. A float is
        // widened first, so 0.1f goes out as 0.10000000149011612. NaN and the infinities are
        // spelled with the words that data() looks for on the way back.
        const double d = v.toDouble();
        if (std::isnan(d))
            out = "NaN";
        else if (std::isinf(d))
            out = d > 0 ? "Infinity" : "-Infinity";
        else
            out = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        return true;
    }
    case QMetaType::QDateTime: {
        // The client's wall clock with its offset: a timestamp keeps the
        // time of day as the client reads it (as the bulk path's COPY and
        // SQLite store it), a timestamptz the moment, whatever the session's
        // time zone.
        const QDateTime dt = v.toDateTime().toLocalTime();
        // At UTC-03:30 the offset is -12600 s, so -210 minutes; the sign is written separately and
        // 210 * 60 seconds after midnight print as 03:30, giving "-03:30". An invalid date-time
        // leaves `out` empty and is sent as NULL, like an invalid date or time below.
        if (dt.isValid()) {
            const int offset = dt.offsetFromUtc() / 60;
            out = dt.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")).toLatin1() + (offset < 0 ? '-' : '+') +
                  QTime(0, 0).addSecs(std::abs(offset) * 60).toString(QStringLiteral("hh:mm")).toLatin1();
        }
        return true;
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (d.isValid())
            out = d.toString(Qt::ISODate).toLatin1();
        return true;
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        if (t.isValid())
            out = t.toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1();
        return true;
    }
    default:
        // Integers and the remaining types go by their QVariant text. The zero character is looked
        // for after the conversion, as in the string case.
        out = v.toString().toUtf8();
        return !out->contains('\0');
    }
}

// `position` counts from 1, as a reader counts placeholders; exec() passes i + 1.
QString pgNulRefusal(qsizetype position)
{
    return QStringLiteral("第 %1 个值含有空字符（编码 0），数据库不能保存这样的文字").arg(position);
}

// Shared by PgDriver::command() and PgResult::tookPlain(), so that a refused COMMIT reads the same
// whichever way it was sent.
QString pgRolledBackCommitText()
{
    return QStringLiteral("数据库已中止本次事务（其中有语句失败），提交的答复为 ROLLBACK");
}

// The server answers COMMIT in an aborted transaction with success and the tag ROLLBACK. Without
// this check a commit that stored nothing would pass for a good one. A statement that asked for
// the rollback itself is no error.
bool pgRolledBackCommit(const QByteArray &sent, const PGresult *r)
{
    if (!r || PQresultStatus(r) != PGRES_COMMAND_OK ||
        qstrcmp(PQcmdStatus(const_cast<PGresult *>(r)), "ROLLBACK") != 0)
        return false;
    // (ROLLBACK, ROLLBACK TO SAVEPOINT and ABORT answer so themselves.)
    const QByteArray first = sent.trimmed().left(8).toUpper();
    return !first.startsWith("ROLLBACK") && !first.startsWith("ABORT");
}

// ------------------------------------------------------------- statements

QByteArray PgStatements::name(const QByteArray &text)
{
    // A hit moves the statement to the front of the usage order, so looking up a name counts as
    // using it. Empty means the text has no name.
    const auto it = m_names.find(text);
    if (it == m_names.end())
        return {};
    it->used = ++m_clock;
    return it->name;
}

// Gives up the names used longest ago until `count` more fit. With a bound of 3, three names and
// nothing reserved, makeRoom(1) sees 3 + 0 + 1 > 3 and gives up one. The server keeps the
// statement until the next sendClosing().
void PgStatements::makeRoom(int count)
{
    while (!m_names.isEmpty() && m_names.size() + m_reserved + count > m_bound) {
        auto oldest = m_names.begin();
        for (auto it = m_names.begin(); it != m_names.end(); ++it)
            if (it->used < oldest->used)
                oldest = it;
        m_closing.push_back(oldest->name);
        m_names.erase(oldest);
    }
}

QByteArray PgStatements::reserve(bool idle)
{
    // Names waiting to be closed still occupy the server during a transaction, but when idle they
    // are closed ahead in the same batch. With a bound of 3, two names and one waiting, idle gives
    // 2 < 3 and a name; in a transaction 2 + 1 reaches the bound and the answer is empty.
    if (m_names.size() + (idle ? 0 : qsizetype(m_closing.size())) + m_reserved >= m_bound)
        return {};
    ++m_reserved;
    // The counter keeps running through lost(), so a name once given out on this object is not
    // given out again, even if a server session still holds the old one.
    return "ruvo_" + QByteArray::number(++m_next);
}

void PgStatements::settled()
{
    // A reservation that prepared() did not turn into an entry is void once its run is over; left
    // standing, it would shrink the table for good.
    m_reserved = 0;
}

void PgStatements::prepared(const QByteArray &text, const QByteArray &name)
{
    // Turns one reservation into an entry. The floor at zero covers a call after settled() has
    // already cleared the count.
    m_reserved = std::max(0, m_reserved - 1);
    m_names.insert(text, Entry{name, ++m_clock});
}

void PgStatements::forget(const QByteArray &text)
{
    const auto it = m_names.find(text);
    if (it == m_names.end())
        return;
    // The server still has the statement under the old name, so that name is queued for closing;
    // the next run of the text gets a new one.
    m_closing.push_back(it->name);
    m_names.erase(it);
}

// For a session that ended or lost its statements: the names waiting to be closed go as well,
// since there is nothing left to close.
void PgStatements::lost()
{
    m_reserved = 0;
    m_names.clear();
    m_closing.clear();
}

// Returns how many results readClosing() has to read: one for each name plus the sync, so 3 for
// two names. Zero means nothing was sent, -1 that sending failed. Needs pipeline mode.
int PgStatements::sendClosing(PGconn *conn)
{
    if (m_closing.empty())
        return 0;
    std::vector<QByteArray> closing;
    // The queue is emptied before sending, so a name is not sent twice even if the sending breaks
    // off midway.
    closing.swap(m_closing);
    for (const QByteArray &name : closing) {
        // The names come from reserve(), a fixed prefix and a number, and so need no quoting.
        const QByteArray sql = "DEALLOCATE " + name;
        if (PQsendQueryParams(conn, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
            return -1;
    }
    return PQpipelineSync(conn) == 1 ? int(closing.size()) + 1 : -1;
}

bool PgStatements::readClosing(PGconn *conn, int results)
{
    // For 3 results this reads two answers and leaves the sync. An answer that is a failure is
    // just cleared: a name the server did not know is closed as well as any. False means the
    // connection went.
    for (int i = 0; i + 1 < results; ++i) {
        PGresult *r = nextInBatch(conn);
        if (!r)
            return false;
        PQclear(r);
    }
    if (results <= 0)
        return true;
    // Has to be taken exactly here, or the sync would be read as the first result of the batch
    // that follows.
    PGresult *sync = PQgetResult(conn);
    const bool synced = sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
    PQclear(sync);
    return synced;
}

namespace {
// Sends `opening` in one round trip (pipelined) and reads it: the BEGIN's
// result, or the first failure (the transaction then rolled back); null
// when the connection went.
PGresult *runOpening(PGconn *conn, const std::vector<PgStatement> &opening)
{
    // If pipeline mode is refused, nothing is sent and the answer stays null.
    const bool piped = PQenterPipelineMode(conn) == 1;
    bool sent = piped;
    for (const PgStatement &step : opening)
        sent = sent && pgSend(conn, step);
    sent = sent && PQpipelineSync(conn) == 1;
    PGresult *answer = nullptr;
    bool complete = sent;
    // The first result is kept until a failed one replaces it, and after that nothing does. If
    // BEGIN succeeds and the settings fail, the settings' failure is the answer; if BEGIN fails,
    // the skipped settings are dropped.
    for (size_t i = 0; complete && i < opening.size(); ++i) {
        PGresult *r = nextInBatch(conn);
        if (!r) {
            complete = false;
        } else if (!answer || (succeeded(answer) && !succeeded(r))) {
            PQclear(answer);
            answer = r;
        } else {
            PQclear(r);
        }
    }
    if (piped && !sent)
        PQpipelineSync(conn);
    if (piped)
        leavePipeline(conn);
    // A batch read in part gives no usable answer, so the caller gets null and reports the
    // connection instead.
    if (!complete) {
        PQclear(answer);
        answer = nullptr;
    }
    // If BEGIN succeeded and the settings did not, the transaction is open in error. It is ended
    // here, so that a failed opening leaves no transaction behind.
    if ((!answer || !succeeded(answer)) && PQstatus(conn) == CONNECTION_OK &&
        PQtransactionStatus(conn) != PQTRANS_IDLE)
        PQclear(PQexec(conn, "ROLLBACK"));
    return answer;
}

// True when `text` is one statement that begins a transaction.
bool beginsTransaction(const QByteArray &text)
{
    const QByteArray t = text.trimmed().toUpper();
    // A semicolon anywhere excludes the text, even a single one at the end, which then takes the
    // plain route without the settings.
    if (t.contains(';'))
        return false;
    // "BEGIN" and "BEGIN READ ONLY" match, while "BEGINX" does not. The cast is needed because
    // std::isalnum() is undefined for negative values, which bytes outside ASCII can have.
    return (t.startsWith("BEGIN") && (t.size() == 5 || !std::isalnum(static_cast<unsigned char>(t[5])))) ||
           t.startsWith("START TRANSACTION");
}
} // namespace

// One query's result for Qt. It holds at most one PGresult with all its rows in memory, so moving
// between rows asks nothing of the server. The savepoint and read-only marks are set from outside
// through underSavepoint() and readOnlyAlone() and hold for a single run.
class PgResult final : public QSqlResult {
public:
    explicit PgResult(const PgDriver *driver) : QSqlResult(driver) {}
    ~PgResult() override { clearResult(); }

    // Borrowed, not copied: the name must stay alive until the query has run. It goes into the SQL
    // unquoted.
    const char *m_savepoint = nullptr; // the next run goes under this savepoint
    bool m_readOnly = false;           // the next run goes alone in a transaction that only reads
    // Tells the caller, through failedStep(), where the last run broke, and so whether the
    // statement itself was reached.
    SavepointStep m_failed = SavepointStep::None;
    // Still owned here; the pointer goes stale with the next run or when the query is finished.
    const PGresult *result() const { return m_result; }

protected:
    QVariant data(int column) override;
    bool isNull(int column) override;
    bool reset(const QString &sql) override;
    bool prepare(const QString &sql) override;
    bool exec() override;
    bool fetch(int row) override;
    bool fetchFirst() override { return fetch(0); }
    // For an empty result this asks for row -1, which fetch() refuses.
    bool fetchLast() override { return fetch(m_result ? PQntuples(m_result) - 1 : -1); }
    int size() override { return m_result && isSelect() ? PQntuples(m_result) : -1; }
    int numRowsAffected() override;
    QSqlRecord record() const override;
    QVariant lastInsertId() const override;
    void detachFromResultSet() override { clearResult(); }

private:
    PGconn *conn() const
    {
        const auto *d = static_cast<const PgDriver *>(driver());
        return d ? d->connection() : nullptr;
    }
    void clearResult();
    bool run(const QByteArray &text, bool extended, const std::vector<const char *> &values);
    // The statement between its savepoint and the savepoint's release.
    std::vector<PGresult *> runUnderSavepoint(PGconn *c, const char *name, const QByteArray &text, bool extended,
                                              const std::vector<const char *> &values);
    // The held-back commands `ahead`, then the statement (under savepoint
    // `name` when given), in one round trip: a result for each, in order.
    std::vector<PGresult *> runAfter(PGconn *c, const std::vector<QByteArray> &ahead, const char *name,
                                     const QByteArray &text, bool extended, const std::vector<const char *> &values);
    // These three take over the results given to them: what is not kept as m_result is cleared.
    bool tookPlain(PGconn *c, PGresult *r, const QByteArray &text);
    bool tookUnderSavepoint(PGconn *c, std::vector<PGresult *> &results, bool extended);
    bool take(PGresult *r);

    PGresult *m_result = nullptr;
    QByteArray m_text; // the prepared statement, its placeholders numbered
    // Built at the first call of record() and dropped with the result it describes.
    mutable std::optional<QSqlRecord> m_record;
};

void PgResult::clearResult()
{
    if (m_result)
        PQclear(m_result);
    m_result = nullptr;
    m_record.reset();
}

bool PgResult::reset(const QString &sql)
{
    clearResult();
    m_text.clear();
    // Sent by the simple protocol, so the text may hold several statements. A text prepared
    // earlier on this query is forgotten.
    return run(sql.toUtf8(), false, {});
}

bool PgResult::prepare(const QString &sql)
{
    // Nothing goes to the server: the statement is sent with its values.
    clearResult();
    // A mistake in the SQL therefore shows up in exec(), not here.
    m_text = PgSql::numberedPlaceholders(sql);
    return true;
}

bool PgResult::exec()
{
    clearResult();
    const QVariantList bound = boundValues();
    // `values` points into these texts, so they have to live until run() returns. Both vectors get
    // their full size up front, and a pointer left null is sent as SQL NULL.
    std::vector<std::optional<QByteArray>> texts(size_t(bound.size()));
    std::vector<const char *> values(size_t(bound.size()), nullptr);
    for (qsizetype i = 0; i < bound.size(); ++i) {
        // The statement is refused before anything reaches the server, so an open transaction is
        // untouched; NotSent tells the caller so.
        if (!pgParameterText(bound[i], texts[size_t(i)])) {
            m_savepoint = nullptr;
            m_failed = SavepointStep::NotSent;
            setLastError(QSqlError(QStringLiteral("PostgreSQL"), pgNulRefusal(i + 1), QSqlError::StatementError,
                                   QString::fromLatin1(PgNulRefusedState)));
            setActive(false);
            return false;
        }
        if (texts[size_t(i)])
            values[size_t(i)] = texts[size_t(i)]->constData();
    }
    return run(m_text, true, values);
}

bool PgResult::take(PGresult *r)
{
    m_result = r;
    // Decided by what came back rather than by the SQL: an INSERT with RETURNING counts as a
    // select, and one without does not.
    setSelect(PQresultStatus(r) == PGRES_TUPLES_OK);
    setActive(true);
    setAt(QSql::BeforeFirstRow);
    return true;
}

bool PgResult::run(const QByteArray &text, bool extended, const std::vector<const char *> &values)
{
    // The marks are copied and taken off before any return, so that a run that fails early does
    // not pass them on to the next one.
    const char *savepoint = m_savepoint;
    const bool readOnly = m_readOnly;
    m_savepoint = nullptr;
    m_readOnly = false;
    m_failed = SavepointStep::None;
    setActive(false);
    PGconn *c = conn();
    PgDeferred &deferred = static_cast<const PgDriver *>(driver())->deferred();
    // Commands held back belonged to the session that is gone, so they are dropped rather than
    // sent on another.
    if (!c || PQstatus(c) != CONNECTION_OK) {
        deferred.drop();
        setLastError(failure(c, nullptr, QSqlError::ConnectionError));
        return false;
    }
    PgHeldReads &held = static_cast<const PgDriver *>(driver())->heldReads();
    if (!held.empty()) {
        // A read alone takes what was read ahead for it; anything else ends
        // what was read ahead.
        if (readOnly && !savepoint && deferred.empty() && PQtransactionStatus(c) == PQTRANS_IDLE) {
            // A match needs the same text and the same values. Without one the read goes to the
            // server as usual.
            if (PGresult *r = held.take(PgHeldReads::key(text, values)))
                return take(r);
        } else {
            // This statement may change data or see it from inside a transaction, so rows fetched
            // before it can no longer stand in for a later read.
            held.clear();
        }
    }
    std::vector<PGresult *> results;
    if (!deferred.empty()) {
        // The commands held back go first, in the statement's round trip.
        const std::vector<QByteArray> ahead = deferred.take();
        results = runAfter(c, ahead, savepoint, text, extended, values);
        // Counts the commands ahead that succeeded. With BEGIN and a settings statement ahead and
        // the second refused, failedAt is 1, below 2, so the statement did not run and the step is
        // reported as Deferred.
        size_t failedAt = 0;
        while (failedAt < ahead.size() && failedAt < results.size() && succeeded(results[failedAt]))
            ++failedAt;
        if (failedAt < ahead.size()) {
            setLastError(failure(c, failedAt < results.size() ? results[failedAt] : nullptr,
                                 QSqlError::StatementError));
            m_failed = SavepointStep::Deferred;
            clearAll(results);
            return false;
        }
        // Once the results of the commands ahead are removed, the rest has the same layout as a
        // run without them, and the two helpers below can read it.
        for (size_t i = 0; i < ahead.size(); ++i)
            PQclear(results[i]);
        results.erase(results.begin(), results.begin() + qsizetype(ahead.size()));
        if (savepoint)
            return tookUnderSavepoint(c, results, extended);
        PGresult *r = nullptr;
        // Keeps the first failure, or the last result if none failed. Each swap puts the previous
        // candidate back into the vector, where clearAll() frees it.
        for (PGresult *&each : results)
            if (!r || succeeded(r))
                std::swap(r, each);
        clearAll(results);
        return tookPlain(c, r, text);
    }
    if (!savepoint) {
        // Null when names are not kept on this connection; runByName() and runReadOnly() then send
        // the statement unnamed.
        const auto *d = static_cast<const PgDriver *>(driver());
        PgStatements *named = d->namedStatements() ? &d->statements() : nullptr;
        PGresult *r = nullptr;
        // The read-only mark counts only while no transaction is open. Inside one, the statement
        // runs as any other and sees the transaction's own changes.
        if (readOnly && PQtransactionStatus(c) == PQTRANS_IDLE) {
            r = runReadOnly(c, *d, named, text, values);
        } else if (!extended && PQtransactionStatus(c) == PQTRANS_IDLE && beginsTransaction(text)) {
            // A transaction begun by a statement of the caller's own runs
            // with the transaction's settings too, in the same round trip.
            r = runOpening(c, d->opening(text));
        } else if (extended) {
            r = runByName(c, named, text, values);
        } else if (PQsendQuery(c, text.constData()) == 1) {
            // (Several statements in one text: the first failure ends the
            // text; else the last one's result.)
            results = allResults(c);
            for (PGresult *&each : results) {
                if (!r || succeeded(r)) {
                    std::swap(r, each);
                }
            }
            clearAll(results);
        }
        return tookPlain(c, r, text);
    }
    results = runUnderSavepoint(c, savepoint, text, extended, values);
    return tookUnderSavepoint(c, results, extended);
}

bool PgResult::tookPlain(PGconn *c, PGresult *r, const QByteArray &text)
{
    // The error text is read out of `r`, so it has to be built before the result is cleared.
    if (!succeeded(r)) {
        setLastError(failure(c, r, QSqlError::StatementError));
        PQclear(r);
        return false;
    }
    // Without this a COMMIT of an aborted transaction would reach the caller as success.
    if (pgRolledBackCommit(text, r)) {
        setLastError(QSqlError(QStringLiteral("PostgreSQL"), pgRolledBackCommitText(), QSqlError::TransactionError,
                               QString::fromLatin1(PgAbortedState)));
        PQclear(r);
        return false;
    }
    return take(r);
}

bool PgResult::tookUnderSavepoint(PGconn *c, std::vector<PGresult *> &results, bool extended)
{
    // The first step that did not succeed: the savepoint, the statement or
    // the release (a missing result: the connection went). A text of
    // several statements gives a result each between the other two.
    const size_t steps = extended ? 3 : std::max<size_t>(results.size(), 3);
    // A plain text of two statements gives four results: savepoint, first, second, release. When
    // fewer than three came back, the gap itself is the failed step.
    size_t failedAt = steps;
    for (size_t i = 0; i < steps && failedAt == steps; ++i)
        if (i >= results.size() || !succeeded(results[i]))
            failedAt = i;
    if (failedAt < steps) {
        setLastError(failure(c, failedAt < results.size() ? results[failedAt] : nullptr, QSqlError::StatementError));
        // With plain text a failed third result may be the second statement just as well as the
        // release, so it is reported as Statement. With the extended protocol the third is the
        // release for certain.
        m_failed = failedAt == 0                   ? SavepointStep::Savepoint
                   : extended && failedAt == 2 ? SavepointStep::Release
                                               : SavepointStep::Statement;
        clearAll(results);
        return false;
    }
    PGresult *r = nullptr;
    // The last result before the release: index 1 of 3, or index 2 of 4 for a text of two
    // statements.
    std::swap(r, results[steps - 2]);
    clearAll(results);
    return take(r);
}

std::vector<PGresult *> PgResult::runAfter(PGconn *c, const std::vector<QByteArray> &ahead, const char *name,
                                           const QByteArray &text, bool extended,
                                           const std::vector<const char *> &values)
{
    // Unnamed, whatever the statement: a statement new to the session would
    // be prepared under a name in the same batch, and a failure ahead of it
    // would leave the name unknown.
    const QByteArray savepoint = name ? QByteArrayLiteral("SAVEPOINT ") + name : QByteArray();
    const QByteArray release = name ? QByteArrayLiteral("RELEASE SAVEPOINT ") + name : QByteArray();
    std::vector<PGresult *> results;
    if (!extended) {
        // One text: what was held back, then the statement (on lines of its
        // own, so that a comment at its end ends there).
        QByteArray batch;
        // With BEGIN held back and a savepoint s, the batch reads BEGIN; SAVEPOINT s; the
        // statement; RELEASE SAVEPOINT s. A failure ends the text there, so fewer results come
        // back than commands went out, and callers treat the missing ones as failed.
        for (const QByteArray &command : ahead)
            batch += command + ";\n";
        batch += name ? savepoint + ";\n" + text + "\n;" + release : text;
        if (PQsendQuery(c, batch.constData()) == 1)
            results = allResults(c);
        return results;
    }
    if (PQenterPipelineMode(c) != 1)
        return results;
    // The order on the wire is the order of the results, which the callers count on: commands held
    // back, savepoint, statement, release.
    bool sent = pgSendDeferred(c, ahead) >= 0;
    if (sent && name)
        sent = PQsendQueryParams(c, savepoint.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    sent = sent &&
           PQsendQueryParams(c, text.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0) == 1;
    if (sent && name)
        sent = PQsendQueryParams(c, release.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    sent = sent && PQpipelineSync(c) == 1;
    if (sent) {
        // Each statement's results end with a null; the batch with its sync.
        const size_t count = ahead.size() + (name ? 3 : 1);
        // Stops at the first missing answer. The shorter vector tells the caller at which step the
        // connection went.
        for (size_t i = 0; i < count; ++i) {
            PGresult *last = nullptr;
            while (PGresult *r = PQgetResult(c)) {
                PQclear(last);
                last = r;
            }
            if (!last)
                break;
            results.push_back(last);
        }
    } else {
        // Closes the part that did get queued, so that the handle can leave pipeline mode; the
        // empty vector then counts as a failure of the first step.
        PQpipelineSync(c);
    }
    leavePipeline(c);
    return results;
}

std::vector<PGresult *> PgResult::runUnderSavepoint(PGconn *c, const char *name, const QByteArray &text,
                                                    bool extended, const std::vector<const char *> &values)
{
    // The same batch with nothing ahead of it, so the results start at the savepoint.
    return runAfter(c, {}, name, text, extended, values);
}

bool PgResult::fetch(int row)
{
    // A refused row leaves the current position as it was.
    if (!isActive() || !m_result || row < 0 || row >= PQntuples(m_result))
        return false;
    setAt(row);
    return true;
}

int PgResult::numRowsAffected()
{
    // Commands that touch no rows, such as CREATE TABLE, give an empty text here and so 0; -1
    // means there is no result.
    return m_result ? QByteArray(PQcmdTuples(m_result)).toInt() : -1;
}

QVariant PgResult::lastInsertId() const
{
    // The server reports a row's OID just for tables that have them. For others this is an invalid
    // QVariant, and a generated key has to come through RETURNING.
    const Oid oid = m_result ? PQoidValue(m_result) : InvalidOid;
    return oid == InvalidOid ? QVariant() : QVariant(quint32(oid));
}

bool PgResult::isNull(int column)
{
    // Before the first row and after the last, at() is negative, and a column then reads as null.
    return !m_result || at() < 0 || PQgetisnull(m_result, at(), column);
}

QVariant PgResult::data(int column)
{
    if (!m_result || column < 0 || column >= PQnfields(m_result) || at() < 0)
        return {};
    const Oid oid = PQftype(m_result, column);
    const QMetaType type = columnType(oid);
    const int row = at();
    // The null keeps the column's type, so a caller can still tell a missing number from a missing
    // text.
    if (PQgetisnull(m_result, row, column))
        return QVariant(type);
    const char *value = PQgetvalue(m_result, row, column);
    const int length = PQgetlength(m_result, row, column);
    switch (type.id()) {
    case QMetaType::Bool:
        return QVariant(value[0] == 't');
    case QMetaType::LongLong:
        return QVariant(qlonglong(std::strtoll(value, nullptr, 10)));
    case QMetaType::Int:
        return QVariant(int(std::strtol(value, nullptr, 10)));
    case QMetaType::Double: {
        // Returned as the server wrote it, since a double holds about 15 to 17 significant digits:
        // 12345678901234567.89 would come back rounded.
        if (oid == NumericOid && numericalPrecisionPolicy() == QSql::HighPrecision)
            return QString::fromLatin1(value, length);
        double d = 0;
        if (qstricmp(value, "NaN") == 0) {
            d = qQNaN();
        } else if (qstricmp(value, "Infinity") == 0) {
            d = qInf();
        } else if (qstricmp(value, "-Infinity") == 0) {
            d = -qInf();
        } else {
            // A text that is no number gives a null of the column's type rather than a made-up 0.
            bool ok = false;
            d = QByteArray::fromRawData(value, length).toDouble(&ok);
            if (!ok)
                return QVariant(type);
        }
        // The integer policies apply to numeric columns alone; a float8 stays a double under them.
        // The conversion cuts the fraction off, so 12.7 becomes 12.
        if (oid == NumericOid) {
            switch (numericalPrecisionPolicy()) {
            case QSql::LowPrecisionInt64:
                return QVariant(qlonglong(d));
            case QSql::LowPrecisionInt32:
                return QVariant(int(d));
            default:
                break;
            }
        }
        return QVariant(d);
    }
    // Reading dates, times and timestamps this way relies on the server writing them in its ISO
    // style. A text without a calendar date, such as "infinity", gives an invalid value.
    case QMetaType::QDate:
        return QVariant(QDate::fromString(QLatin1String(value, length), Qt::ISODate));
    case QMetaType::QTime:
        return QVariant(QTime::fromString(QLatin1String(value, length), Qt::ISODate));
    case QMetaType::QDateTime: {
        // A timestamp is the client's wall clock (see parameterText); a
        // timestamptz comes with its offset and is given in local time.
        const QString text = QString::fromLatin1(value, length);
        const QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
        // On a client at UTC+8, "2024-05-01 12:00:00+02" is given as 18:00. A timestamp has no
        // offset and keeps the hours as written.
        return QVariant(oid == TimestampTzOid && dt.isValid() ? dt.toLocalTime() : dt);
    }
    case QMetaType::QByteArray: {
        size_t size = 0;
        // libpq allocates the decoded bytes itself, so they are copied into the array and then
        // freed with PQfreemem().
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(value), &size);
        QByteArray out(reinterpret_cast<const char *>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return QVariant(out);
    }
    default:
        return QVariant(QString::fromUtf8(value, length));
    }
}

QSqlRecord PgResult::record() const
{
    if (!isActive() || !isSelect() || !m_result)
        return {};
    // Describing the columns again for each call would repeat the same work; clearResult() drops
    // the copy when the result changes.
    if (m_record)
        return *m_record;
    QSqlRecord info;
    const int count = PQnfields(m_result);
    for (int i = 0; i < count; ++i) {
        const Oid oid = PQftype(m_result, i);
        QSqlField f(QString::fromUtf8(PQfname(m_result, i)), columnType(oid));
        f.setValue(QVariant(f.metaType()));
        // -1 stands for a type of variable length here, and for a column without a modifier in the
        // next line.
        int length = PQfsize(m_result, i);
        int precision = PQfmod(m_result, i);
        constexpr int Header = 4; // the modifier's varlena header
        if (oid == TimestampOid || oid == TimestampTzOid) {
            // QDateTime keeps milliseconds, so three digits is what a value read from here can
            // have.
            precision = 3;
        } else if (oid == NumericOid) {
            // For numeric(10,2) the modifier is 10 * 65536 + 2 + 4 = 655366: shifted right by 16
            // it gives the length 10, and less the header its low 16 bits give the precision 2. A
            // numeric without limits has -1 and keeps it.
            if (precision != -1) {
                length = precision >> 16;
                precision = (precision - Header) & 0xffff;
            }
        } else if (length == -1 && precision >= Header) {
            // varchar(20) comes with the modifier 24, so its length is 20.
            length = precision - Header;
            precision = -1;
        }
        f.setLength(length);
        f.setPrecision(precision);
        info.append(f);
    }
    m_record = info;
    return info;
}

// ------------------------------------------------------------------ driver

PgDriver::PgDriver(QObject *parent) : QSqlDriver(parent), m_held(std::make_unique<PgHeldReads>())
{
    // Numeric values keep their digits by default; a caller that wants doubles or integers has to
    // choose another policy.
    setNumericalPrecisionPolicy(QSql::HighPrecision);
}

PgDriver::~PgDriver()
{
    close();
}

// Named placeholders are not claimed, so Qt rewrites them as positional ones before prepare() sees
// the text.
bool PgDriver::hasFeature(DriverFeature feature) const
{
    switch (feature) {
    case Transactions:
    case QuerySize:
    case BLOB:
    case Unicode:
    case PreparedQueries:
    case PositionalPlaceholders:
    case LowPrecisionNumbers:
    case FinishQuery:
        return true;
    default:
        return false;
    }
}

bool PgDriver::open(const QString &db, const QString &user, const QString &password, const QString &host, int port,
                    const QString &options)
{
    // Ends a session still open along with its state, so that nothing of it carries over to the
    // new one.
    close();
    std::vector<QByteArray> keys, values;
    // Empty entries are left out, so that libpq applies its own default for them instead of an
    // empty value.
    auto add = [&](const QString &key, const QString &value) {
        if (key.isEmpty() || value.isEmpty())
            return;
        keys.push_back(key.toUtf8());
        values.push_back(value.toUtf8());
    };
    add(QStringLiteral("host"), host);
    if (port > 0)
        add(QStringLiteral("port"), QString::number(port));
    add(QStringLiteral("dbname"), db);
    add(QStringLiteral("user"), user);
    add(QStringLiteral("password"), password);
    // Takes "name=value" parts separated by semicolons. The split is at the first equals sign, so
    // a value may contain more of them; parts without a name are skipped.
    for (const QString &part : options.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq > 0)
            add(part.left(eq).trimmed(), part.mid(eq + 1).trimmed());
    }
    // libpq wants two parallel arrays that end with null. They point into `keys` and `values`,
    // which therefore have to outlive the connect call.
    std::vector<const char *> k, v;
    for (size_t i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    m_conn = PQconnectdbParams(k.data(), v.data(), 0);
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        setLastError(QSqlError(QStringLiteral("PostgreSQL"),
                               m_conn ? QString::fromUtf8(PQerrorMessage(m_conn)).trimmed() : QString(),
                               QSqlError::ConnectionError));
        // A failed attempt still leaves a handle to free. Its message was copied just before, as
        // it goes with the handle.
        PQfinish(m_conn);
        m_conn = nullptr;
        setOpenError(true);
        return false;
    }
    setOpen(true);
    setOpenError(false);
    return true;
}

void PgDriver::close()
{
    if (m_conn) {
        // The session's statements and settings go with it on the server.
        PQfinish(m_conn);
        m_conn = nullptr;
    }
    // Names, held-back commands and rows read ahead describe the session that ended. Kept, they
    // would be applied to the next one, where the names do not exist.
    m_statements.lost();
    m_deferred.drop();
    m_held->clear();
    m_sessionHolds = false; // (a new session begins its transactions with them)
    setOpen(false);
    setOpenError(false);
}

bool PgDriver::isOpen() const
{
    // Asks libpq's own state without a round trip, so a server that went away shows only after
    // some call has failed on it.
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

QSqlResult *PgDriver::createResult() const
{
    return new PgResult(this);
}

QVariant PgDriver::handle() const
{
    // Hands out the pointer, not ownership: it is valid until close().
    return QVariant::fromValue(m_conn);
}

// `what` becomes the driver text of the error and names the step that failed; the server's message
// and SQLSTATE are carried over.
bool PgDriver::command(const char *sql, const QString &what)
{
    if (!isOpen()) {
        setLastError(failure(m_conn, nullptr, QSqlError::TransactionError));
        return false;
    }
    PGresult *r = PQexec(m_conn, sql);
    // Checked apart from success, because the server reports a COMMIT turned into a rollback with
    // a good status.
    const bool rolledBack = pgRolledBackCommit(QByteArray(sql), r);
    const bool ok = succeeded(r) && !rolledBack;
    if (rolledBack) {
        setLastError(QSqlError(what, pgRolledBackCommitText(), QSqlError::TransactionError,
                               QString::fromLatin1(PgAbortedState)));
    } else if (!ok) {
        const QSqlError e = failure(m_conn, r, QSqlError::TransactionError);
        setLastError(QSqlError(what, e.databaseText(), e.type(), e.nativeErrorCode()));
    }
    PQclear(r);
    return ok;
}

bool PgDriver::beginTransaction()
{
    if (!isOpen()) {
        setLastError(failure(m_conn, nullptr, QSqlError::TransactionError));
        return false;
    }
    QString state, text;
    // BEGIN and the transaction's settings go together, so true means that both took effect.
    if (pgBegin(m_conn, *this, false, &state, &text))
        return true;
    setLastError(QSqlError(QStringLiteral("BEGIN"), text, QSqlError::TransactionError, state));
    return false;
}

void PgDriver::setTransactionSettings(const std::vector<std::pair<QByteArray, QByteArray>> &settings)
{
    // One statement: SELECT set_config('name', 'value', true), … (true:
    // local to the transaction). A text without values, so that it can be
    // held back with its BEGIN and sent ahead of any statement (PgDeferred):
    // the names and values are the client's own (numbers, fixed words, the
    // schema an identifier checked at connect), quoted as literals.
    auto literal = [](const QByteArray &v) { return '\'' + QByteArray(v).replace('\'', "''") + '\''; };
    // With one setting lock_timeout of 5s the text is SELECT set_config('lock_timeout', '5s',
    // true), and further settings follow after commas. No settings give an empty text, and
    // opening() then adds no second statement.
    auto statement = [&](bool local) {
        QByteArray text;
        for (const auto &[name, value] : settings)
            text += (text.isEmpty() ? "SELECT " : ", ") + QByteArray("set_config(") + literal(name) + ", " +
                    literal(value) + (local ? ", true)" : ", false)");
        return text;
    };
    m_settings = {};
    m_settings.text = statement(true);
    // Until the session is known to hold the new settings, each transaction carries them.
    m_sessionHolds = false;
    // A server reached directly keeps them for the session: set once, now,
    // outside any transaction (so that no rollback takes them back).
    if (!m_named || settings.empty() || !m_conn || PQstatus(m_conn) != CONNECTION_OK ||
        PQpipelineStatus(m_conn) != PQ_PIPELINE_OFF || PQtransactionStatus(m_conn) != PQTRANS_IDLE ||
        !m_deferred.empty())
        return;
    PGresult *r = PQexec(m_conn, statement(false).constData());
    // If the server refuses, the flag stays false and the settings go on travelling with each
    // BEGIN.
    m_sessionHolds = r && PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
}

std::vector<PgStatement> PgDriver::opening(bool readOnly) const
{
    return opening(readOnly ? QByteArray("BEGIN READ ONLY") : QByteArray("BEGIN"));
}

std::vector<PgStatement> PgDriver::opening(const QByteArray &begin) const
{
    // BEGIN has to come first: a setting local to the transaction would be lost again if it ran
    // before the transaction was open.
    std::vector<PgStatement> statements{{begin, {}}};
    if (!m_settings.text.isEmpty() && !m_sessionHolds)
        statements.push_back(m_settings);
    return statements;
}

void pgLeavePipeline(PGconn *conn)
{
    leavePipeline(conn);
}

// Queues one statement and leaves its result and the sync to the caller, so a second call needs
// pipeline mode. The array of pointers is needed just during the call; a missing value goes as
// NULL.
bool pgSend(PGconn *conn, const PgStatement &statement)
{
    std::vector<const char *> values;
    values.reserve(statement.values.size());
    for (const auto &v : statement.values)
        values.push_back(v ? v->constData() : nullptr);
    return PQsendQueryParams(conn, statement.text.constData(), int(values.size()), nullptr, values.data(), nullptr,
                             nullptr, 0) == 1;
}

// `state` and `text` may be null and are written only on failure. A false return leaves no
// transaction open as long as the connection still stands.
bool pgBegin(PGconn *conn, const PgDriver &driver, bool readOnly, QString *state, QString *text)
{
    PGresult *r = runOpening(conn, driver.opening(readOnly));
    const bool began = r && succeeded(r);
    if (!began) {
        const QSqlError e = failure(conn, r, QSqlError::TransactionError);
        if (state)
            *state = e.nativeErrorCode();
        if (text)
            *text = e.databaseText();
    }
    PQclear(r);
    return began;
}

bool PgDriver::commitTransaction()
{
    return command("COMMIT", QStringLiteral("COMMIT"));
}

bool PgDriver::rollbackTransaction()
{
    return command("ROLLBACK", QStringLiteral("ROLLBACK"));
}

namespace {
// Null for a query of another driver, which the functions below turn into a neutral answer. The
// const_cast is needed because QSqlQuery gives out its result as const.
PgResult *pgResult(const QSqlQuery &query)
{
    return dynamic_cast<PgResult *>(const_cast<QSqlResult *>(query.result()));
}
} // namespace

// Borrows the query's PGresult for direct reading, so an object of this type must not be used once
// the query runs again or is finished.
SentValues::SentValues(const QSqlQuery &query)
{
    const PgResult *r = pgResult(query);
    m_result = r && r->result() && PQresultStatus(r->result()) == PGRES_TUPLES_OK ? r->result() : nullptr;
    m_numericAsText = query.numericalPrecisionPolicy() == QSql::HighPrecision;
}

SentValues::Form SentValues::form(int column) const
{
    // Other sends the caller back to QSqlQuery::value(). A column in binary format is among those,
    // as its bytes are not the text the other forms promise.
    if (!m_result || column < 0 || column >= PQnfields(m_result) || PQfformat(m_result, column) != 0)
        return Form::Other;
    // As PgResult::data() reads them.
    switch (const Oid oid = PQftype(m_result, column)) {
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
        return Form::Integer;
    case NumericOid:
        // Raw digits are offered only where data() would return them too; under another policy the
        // two ways would give different values.
        return m_numericAsText ? Form::Numeric : Form::Other;
    default:
        return columnType(oid) == QMetaType::fromType<QString>() ? Form::Text : Form::Other;
    }
}

bool SentValues::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column);
}

// A view into the result, with no copy made. SQL NULL and an empty string both look empty here, so
// isNull() has to be asked first.
QByteArrayView SentValues::text(int row, int column) const
{
    return {PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column)};
}

void PgDeferred::defer(const QByteArray &sql, bool opening)
{
    if (sql.startsWith("RELEASE SAVEPOINT ")) {
        const QByteArray name = sql.mid(int(qstrlen("RELEASE SAVEPOINT ")));
        const QByteArray savepoint = "SAVEPOINT " + name;
        const size_t n = m_commands.size();
        // A savepoint opened and released with nothing between them has no effect, so neither
        // command is sent.
        if (n >= 1 && m_commands[n - 1] == savepoint) {
            m_commands.pop_back();
            return;
        }
        // The same with a rollback to it in between: SAVEPOINT s, ROLLBACK TO SAVEPOINT s and
        // RELEASE SAVEPOINT s cancel out. The comparison is by exact text, so callers have to
        // spell these commands this way.
        if (n >= 2 && m_commands[n - 1] == "ROLLBACK TO " + savepoint && m_commands[n - 2] == savepoint) {
            m_commands.resize(n - 2);
            return;
        }
    }
    // Marked just when the BEGIN is the first command waiting, since pgPredictedStatus() concludes
    // from it that the connection will be in a transaction.
    if (opening && m_commands.empty())
        m_opening = true;
    m_commands.push_back(sql);
}

bool PgDeferred::restoring() const
{
    // A rollback to a savepoint lifts a failed transaction out of its error state once it is sent.
    return std::any_of(m_commands.begin(), m_commands.end(),
                       [](const QByteArray &c) { return c.startsWith("ROLLBACK TO SAVEPOINT "); });
}

std::vector<QByteArray> PgDeferred::take()
{
    // Leaves the queue empty, so the caller alone is responsible for sending what it took; a
    // failed send does not bring the commands back.
    m_opening = false;
    return std::exchange(m_commands, {});
}

void PgDeferred::drop()
{
    m_opening = false;
    m_commands.clear();
}

PgDeferred *pgDeferred(const QSqlDatabase &database)
{
    // Null when the database runs on another driver, so callers can ask without knowing which one
    // it is.
    auto *driver = dynamic_cast<PgDriver *>(database.driver());
    return driver ? &driver->deferred() : nullptr;
}

// For use in pipeline mode, with the sync left to the caller. The count returned is what
// pgReadDeferred() has to be given; -1 means a send failed.
int pgSendDeferred(PGconn *conn, const std::vector<QByteArray> &commands)
{
    for (const QByteArray &sql : commands)
        if (PQsendQueryParams(conn, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
            return -1;
    return int(commands.size());
}

PGresult *pgReadDeferred(PGconn *conn, int count, bool *gone)
{
    *gone = false;
    PGresult *failed = nullptr;
    // Reads the full count even after a failure, so that the next result belongs to the caller's
    // own statement. The first failure is returned for the caller to clear, and it can come
    // together with `gone`.
    for (int i = 0; i < count; ++i) {
        PGresult *r = nextInBatch(conn);
        if (!r) {
            *gone = true;
            return failed;
        }
        if (!failed && !succeeded(r))
            failed = r;
        else
            PQclear(r);
    }
    return failed;
}

bool pgFlushDeferred(const QSqlDatabase &database, QString *code, QString *text)
{
    PgDeferred *deferred = pgDeferred(database);
    auto *driver = dynamic_cast<PgDriver *>(database.driver());
    // Nothing held back, or another driver, counts as done. `code` and `text` are written only
    // when something failed.
    if (!deferred || deferred->empty() || !driver)
        return true;
    PGconn *c = driver->connection();
    // Taken before the send, so the commands are not tried again after a failure.
    const std::vector<QByteArray> ahead = deferred->take();
    QByteArray batch;
    for (const QByteArray &command : ahead)
        batch += command + ";\n";
    PGresult *r = nullptr;
    // The commands have no values, so they go as one plain text, and the server stops at the first
    // that fails. A connection that is gone leaves `r` null, which failure() reports.
    if (c && PQsendQuery(c, batch.constData()) == 1) {
        std::vector<PGresult *> results = allResults(c);
        for (PGresult *&each : results)
            if (!r || succeeded(r))
                std::swap(r, each);
        clearAll(results);
    }
    const bool ok = succeeded(r);
    if (!ok) {
        const QSqlError e = failure(c, r, QSqlError::StatementError);
        *code = e.nativeErrorCode().isEmpty() ? QStringLiteral("-1") : e.nativeErrorCode();
        *text = e.databaseText();
    }
    PQclear(r);
    return ok;
}

int pgPredictedStatus(const QSqlDatabase &database, PGconn *conn)
{
    // The state the next statement will find once the commands held back have gone ahead of it.
    // With a BEGIN waiting, an idle connection counts as in a transaction; with a rollback to a
    // savepoint waiting, a failed transaction counts as usable again.
    const PGTransactionStatusType status = conn ? PQtransactionStatus(conn) : PQTRANS_UNKNOWN;
    const PgDeferred *deferred = pgDeferred(database);
    if (!deferred || deferred->empty())
        return status;
    if (deferred->openingHeld() && status == PQTRANS_IDLE)
        return PQTRANS_INTRANS;
    if (deferred->restoring() && status == PQTRANS_INERROR)
        return PQTRANS_INTRANS;
    return status;
}

PgStatements *pgStatements(const QSqlDatabase &database)
{
    PgDriver *driver = pgDriver(database);
    // Null also when the connection keeps no named statements, and callers then send theirs
    // unnamed.
    return driver && driver->namedStatements() ? &driver->statements() : nullptr;
}

PgDriver *pgDriver(const QSqlDatabase &database)
{
    return dynamic_cast<PgDriver *>(database.driver());
}

// Marks the next run only. False means that the query belongs to another driver and the caller has
// to send the savepoint itself.
bool underSavepoint(QSqlQuery &query, const char *name)
{
    PgResult *r = pgResult(query);
    if (!r)
        return false;
    r->m_savepoint = name;
    return true;
}

SavepointStep failedStep(const QSqlQuery &query)
{
    const PgResult *r = pgResult(query);
    return r ? r->m_failed : SavepointStep::None;
}

bool readOnlyAlone(QSqlQuery &query)
{
    PgResult *r = pgResult(query);
    if (!r)
        return false;
    // A request rather than a promise: run() ignores it while a transaction is open or commands
    // are held back.
    r->m_readOnly = true;
    return true;
}

QByteArrayView commandTag(const QSqlQuery &query)
{
    const PgResult *r = pgResult(query);
    // For example "INSERT 0 5". The view points into the result and ends with it; it is empty when
    // there is none.
    return r && r->result() ? QByteArrayView(PQcmdStatus(const_cast<PGresult *>(r->result()))) : QByteArrayView();
}

} // namespace db
