#include "platform/db/HandleReads.h"
#include "platform/db/dialect/PgSql.h"

#include "platform/db/EngineHandles.h"
#include "platform/db/pg/PgDriver.h"
#include "platform/db/Sqlca.h"

#include <QtEndian>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <vector>

namespace db {

namespace {

void setError(QString *error, const QString &code, const QString &text)
{
    if (error)
        *error = QStringLiteral("错误号：") + code + u'\n' + text.trimmed();
}

// A value as the engine's text parameter (null: NULL).
QByteArray parameterText(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QString)
        return ValueCodec::bindText(v.toString()).toString().toUtf8();
    return v.toString().toUtf8();
}

class SqliteRow : public HandleRow {
public:
    explicit SqliteRow(sqlite3_stmt *st) : m_st(st) {}
    bool isNull(int c) const override { return sqlite3_column_type(m_st, c) == SQLITE_NULL; }
    qint64 integer(int c) const override { return sqlite3_column_int64(m_st, c); }
    QByteArrayView bytes(int c) const override
    {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_st, c));
        return data ? QByteArrayView(data, sqlite3_column_bytes(m_st, c)) : QByteArrayView();
    }

private:
    sqlite3_stmt *m_st;
};

bool readSqlite(sqlite3 *handle, const QString &sql, const QVariantList &params,
                const std::function<bool(const HandleRow &)> &each, QString *error)
{
    const QByteArray text = sql.toUtf8();
    std::vector<QByteArray> values;
    values.reserve(size_t(params.size()));
    sqlite3_stmt *st = nullptr;
    auto fail = [&] {
        setError(error, QString::number(sqlite3_extended_errcode(handle)), QString::fromUtf8(sqlite3_errmsg(handle)));
        sqlite3_finalize(st);
        return false;
    };
    if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
        return fail();
    for (qsizetype i = 0; i < params.size(); ++i) {
        const QVariant &v = params[i];
        int rc;
        if (v.isNull()) {
            rc = sqlite3_bind_null(st, int(i + 1));
        } else if (v.typeId() == QMetaType::QString) {
            values.push_back(parameterText(v));
            rc = sqlite3_bind_text(st, int(i + 1), values.back().constData(), int(values.back().size()), SQLITE_STATIC);
        } else {
            rc = sqlite3_bind_int64(st, int(i + 1), v.toLongLong());
        }
        if (rc != SQLITE_OK)
            return fail();
    }
    const SqliteRow row(st);
    for (;;) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            return fail();
        if (!each(row))
            break;
    }
    sqlite3_finalize(st);
    return true;
}

class PgRow : public HandleRow {
public:
    PgRow(const PGresult *r, bool binary) : m_r(r), m_binary(binary) {}
    int row = 0;
    bool isNull(int c) const override { return PQgetisnull(m_r, row, c); }
    qint64 integer(int c) const override
    {
        if (PQgetisnull(m_r, row, c))
            return 0;
        const char *v = PQgetvalue(m_r, row, c);
        if (!m_binary)
            return std::strtoll(v, nullptr, 10);
        switch (PQgetlength(m_r, row, c)) {
        case 2: return qFromBigEndian<qint16>(v);
        case 4: return qFromBigEndian<qint32>(v);
        case 8: return qFromBigEndian<qint64>(v);
        }
        return 0;
    }
    QByteArrayView bytes(int c) const override
    {
        if (PQgetisnull(m_r, row, c))
            return {};
        return QByteArrayView(PQgetvalue(m_r, row, c), PQgetlength(m_r, row, c));
    }

private:
    const PGresult *m_r;
    bool m_binary;
};

// A statement without values on the handle; false with the error set.
bool pgCommand(PGconn *conn, const char *sql, QString *error)
{
    PGresult *r = PQexec(conn, sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) {
        const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        setError(error, state ? QString::fromLatin1(state) : QStringLiteral("-1"), QString::fromUtf8(PQerrorMessage(conn)));
    }
    PQclear(r);
    return ok;
}

void setResultError(QString *error, const PGresult *r)
{
    const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    setError(error, state ? QString::fromLatin1(state) : QStringLiteral("-1"),
             QString::fromUtf8(PQresultErrorMessage(r)));
}

// A whole read inside a transaction: its savepoint, the read and the
// release in one round trip (a pipeline); the rows are handed out once the
// handle has left the pipeline, so that `each` may run statements of its own.
bool readPgUnderSavepoint(PGconn *conn, PgDeferred *deferred, const QByteArray &text,
                          const std::vector<const char *> &values, const std::function<bool(const HandleRow &)> &each,
                          QString *error)
{
    if (PQenterPipelineMode(conn) != 1) {
        setError(error, QStringLiteral("-1"), QString::fromUtf8(PQerrorMessage(conn)));
        return false;
    }
    // What the unit held back goes first, in the read's round trip.
    const std::vector<QByteArray> ahead = deferred ? deferred->take() : std::vector<QByteArray>();
    const int held = pgSendDeferred(conn, ahead);
    const bool sent = held >= 0 &&
        PQsendQueryParams(conn, "SAVEPOINT ruvo_handle_read", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
        PQsendQueryParams(conn, text.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0) == 1 &&
        PQsendQueryParams(conn, "RELEASE SAVEPOINT ruvo_handle_read", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    PQpipelineSync(conn);
    PGresult *results[3] = {nullptr, nullptr, nullptr};
    bool gone = false;
    PGresult *heldFailed = sent ? pgReadDeferred(conn, held, &gone) : nullptr;
    for (PGresult *&kept : results) {
        if (!sent || gone)
            break;
        while (PGresult *r = PQgetResult(conn)) {
            PQclear(kept);
            kept = r;
        }
        if (!kept)
            break;
    }
    pgLeavePipeline(conn);
    if (heldFailed) {
        setResultError(error, heldFailed);
        PQclear(heldFailed);
        for (PGresult *r : results)
            PQclear(r);
        return false;
    }
    int failedAt = -1;
    for (int i = 0; i < 3 && failedAt < 0; ++i) {
        const ExecStatusType status = PQresultStatus(results[i]);
        if (!results[i] || (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK))
            failedAt = i;
    }
    bool ok = failedAt < 0;
    if (!ok) {
        if (results[failedAt])
            setResultError(error, results[failedAt]);
        else
            setError(error, QStringLiteral("-1"), QString::fromUtf8(PQerrorMessage(conn)));
        QString ignored;
        if (failedAt == 1 && deferred) {
            // Undone with the next statement's round trip.
            deferred->defer("ROLLBACK TO SAVEPOINT ruvo_handle_read", false);
            deferred->defer("RELEASE SAVEPOINT ruvo_handle_read", false);
        } else if (failedAt == 1) {
            pgCommand(conn, "ROLLBACK TO SAVEPOINT ruvo_handle_read; RELEASE SAVEPOINT ruvo_handle_read", &ignored);
        }
    } else {
        PgRow row(results[1], false);
        for (int n = PQntuples(results[1]); row.row < n && each(row); ++row.row) {
        }
    }
    for (PGresult *r : results)
        PQclear(r);
    return ok;
}

// A whole read outside any transaction: alone in a transaction that only
// reads, begun with the driver's opening (its settings: the schema searched,
// the waits bounded), all in one round trip (a pipeline); the rows are handed
// out as they come (row by row when `binary`).
bool readPgAlone(PGconn *conn, const PgDriver &driver, const QByteArray &text, const std::vector<const char *> &values,
                 bool binary, const std::function<bool(const HandleRow &)> &each, QString *error)
{
    if (PQenterPipelineMode(conn) != 1) {
        setError(error, QStringLiteral("-1"), QString::fromUtf8(PQerrorMessage(conn)));
        return false;
    }
    const std::vector<PgStatement> opening = driver.opening(true);
    bool sent = true;
    for (const PgStatement &step : opening)
        sent = sent && pgSend(conn, step);
    sent = sent &&
           PQsendQueryParams(conn, text.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr,
                             binary ? 1 : 0) == 1 &&
           PQsendQueryParams(conn, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    PQpipelineSync(conn);
    bool ok = sent;
    if (!sent)
        setError(error, QStringLiteral("-1"), QString::fromUtf8(PQerrorMessage(conn)));
    bool wanted = true;
    // Each step's results up to its end, also after a stop or a failure (the
    // steps after a failure come back skipped), so that the handle leaves
    // the pipeline and serves the next statement.
    const size_t steps = opening.size() + 2;
    for (size_t i = 0; sent && i < steps; ++i) {
        const bool read = i == opening.size();
        if (read && binary)
            PQsetSingleRowMode(conn);
        bool any = false;
        while (PGresult *r = PQgetResult(conn)) {
            any = true;
            const ExecStatusType status = PQresultStatus(r);
            if (read && (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK)) {
                PgRow row(r, binary);
                for (int n = PQntuples(r); ok && wanted && row.row < n; ++row.row)
                    wanted = each(row);
            } else if (ok && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
                ok = false;
                setResultError(error, r);
            }
            PQclear(r);
        }
        if (!any) {
            if (ok)
                setError(error, QStringLiteral("-1"), QString::fromUtf8(PQerrorMessage(conn)));
            ok = false;
            break;
        }
    }
    pgLeavePipeline(conn);
    if (PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) != PQTRANS_IDLE) {
        QString ignored;
        pgCommand(conn, "ROLLBACK", &ignored);
    }
    return ok;
}

bool readPg(PGconn *conn, const QSqlDatabase &database, const QString &sql, const QVariantList &params, HandleRead how,
            const std::function<bool(const HandleRow &)> &each, QString *error)
{
    const QByteArray text = PgSql::numberedPlaceholders(sql);
    std::vector<QByteArray> values;
    std::vector<const char *> pointers;
    values.reserve(size_t(params.size()));
    for (qsizetype i = 0; i < params.size(); ++i) {
        // As the driver sends it (a text with NUL is refused, not cut short).
        const QVariant &v = params[i];
        std::optional<QByteArray> sent;
        if (!pgParameterText(v.typeId() == QMetaType::QString && !v.isNull() ? ValueCodec::bindText(v.toString()) : v,
                             sent)) {
            setError(error, QString::fromLatin1(PgNulRefusedState), pgNulRefusal(i + 1));
            return false;
        }
        values.push_back(sent.value_or(QByteArray()));
        pointers.push_back(sent ? values.back().constData() : nullptr);
    }
    // Inside a transaction a failed statement would abort it: the read runs
    // under a savepoint of its own there.
    const bool inTransaction = pgPredictedStatus(database, conn) == PQTRANS_INTRANS;
    const bool binary = how == HandleRead::RowByRow;
    const PgDriver *driver = pgDriver(database);
    if (!inTransaction && driver && PQtransactionStatus(conn) == PQTRANS_IDLE)
        return readPgAlone(conn, *driver, text, pointers, binary, each, error);
    if (inTransaction && !binary)
        return readPgUnderSavepoint(conn, pgDeferred(database), text, pointers, each, error);
    // Read row by row, the read goes alone: what the unit held back first.
    QString code, heldText;
    if (!pgFlushDeferred(database, &code, &heldText)) {
        setError(error, code, heldText);
        return false;
    }
    if (inTransaction && !pgCommand(conn, "SAVEPOINT ruvo_handle_read", error))
        return false;
    bool ok = PQsendQueryParams(conn, text.constData(), int(pointers.size()), nullptr, pointers.data(), nullptr,
                                nullptr, binary ? 1 : 0) == 1;
    if (!ok)
        setError(error, QStringLiteral("-1"), QString::fromUtf8(PQerrorMessage(conn)));
    else if (binary)
        PQsetSingleRowMode(conn);
    bool wanted = true;
    // Every result up to the end is taken, also after a stop or a failure, so
    // that the connection is free for the next statement.
    while (PGresult *r = PQgetResult(conn)) {
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
            PgRow row(r, binary);
            for (int n = PQntuples(r); wanted && row.row < n; ++row.row)
                wanted = each(row);
        } else if (ok) {
            ok = false;
            setResultError(error, r);
        }
        PQclear(r);
    }
    if (inTransaction) {
        QString ignored;
        if (!ok)
            pgCommand(conn, "ROLLBACK TO SAVEPOINT ruvo_handle_read; RELEASE SAVEPOINT ruvo_handle_read", &ignored);
        else if (!pgCommand(conn, "RELEASE SAVEPOINT ruvo_handle_read", error))
            ok = false;
    }
    return ok;
}

} // namespace

bool readOnHandle(Sqlca &sqlca, const QString &sql, const QVariantList &params, HandleRead how,
                  const std::function<bool(const HandleRow &)> &each, QString *error)
{
    if (!sqlca.isConnected()) {
        setError(error, QStringLiteral("-1"), QStringLiteral("未连接数据库"));
        return false;
    }
    if (!sqlca.usable()) {
        // Nothing runs while a unit that did not begin is alive, or after
        // the engine ended the unit's transaction.
        setError(error, sqlca.sqldbcode, sqlca.sqlerrtext);
        return false;
    }
    if (!sqlca.inTransaction())
        sqlca.applyStandingWait(); // (PostgreSQL: taken with the read's BEGIN)
    const QSqlDatabase database = sqlca.database();
    if (sqlite3 *handle = sqliteHandle(database))
        return readSqlite(handle, sql, params, each, error);
    if (PGconn *conn = pgHandle(database))
        return readPg(conn, database, sql, params, how, each, error);
    setError(error, QStringLiteral("-1"), QStringLiteral("数据库连接不支持直接读取"));
    return false;
}

} // namespace db
