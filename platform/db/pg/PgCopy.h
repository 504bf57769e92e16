#pragma once
// The bulk path's large writes on PostgreSQL: COPY on the connection's own
// libpq handle.
#include "platform/db/Bulk.h"
#include "platform/db/pg/PgDriver.h"

#include <QStringEncoder>
#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>

#include <vector>

namespace db {

// On PostgreSQL large writes stream their rows with COPY through the
// connection's own libpq handle (the driver holds no result open on it
// between statements). Several statements go in one round trip; their
// results are read in turn.
class Bulk::PgCopy {
public:
    PgCopy(PGconn *conn, PgDeferred *deferred) : m_conn(conn), m_deferred(deferred) {}

    // Runs one statement with its values as texts; the rows it touched, or
    // -1 (code and text set).
    qint64 execute(const QByteArray &sql, const std::vector<const char *> &values)
    {
        PGresult *r = nullptr;
        if (m_deferred && !m_deferred->empty()) {
            // What the unit held back goes first, in the same round trip.
            const std::vector<QByteArray> ahead = m_deferred->take();
            bool gone = PQenterPipelineMode(m_conn) != 1;
            int held = gone ? -1 : pgSendDeferred(m_conn, ahead);
            gone = held < 0 ||
                   PQsendQueryParams(m_conn, sql.constData(), int(values.size()), nullptr, values.data(), nullptr,
                                     nullptr, 0) != 1 ||
                   PQpipelineSync(m_conn) != 1;
            PGresult *failed = gone ? nullptr : pgReadDeferred(m_conn, held, &gone);
            PGresult *ran = gone ? nullptr : PQgetResult(m_conn);
            if (ran)
                PQclear(PQgetResult(m_conn)); // the statement's end
            for (int guard = 0; guard < 16 && PQexitPipelineMode(m_conn) != 1; ++guard) {
                PGresult *rest = PQgetResult(m_conn);
                if (!rest && PQstatus(m_conn) != CONNECTION_OK)
                    break;
                PQclear(rest);
            }
            if (failed) {
                PQclear(ran);
                resultError(failed);
                PQclear(failed);
                return -1;
            }
            r = ran;
        } else {
            r = PQexecParams(m_conn, sql.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        }
        if (!r) {
            connectionError();
            return -1;
        }
        const ExecStatusType status = PQresultStatus(r);
        qint64 touched = -1;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            touched = std::strtoll(PQcmdTuples(r), nullptr, 10);
        else
            resultError(r);
        PQclear(r);
        return touched;
    }

    bool send(const QByteArray &sql)
    {
        QByteArray text;
        if (m_deferred && !m_deferred->empty()) {
            // What the unit held back goes first, in the same round trip.
            for (const QByteArray &command : m_deferred->take())
                text += command + ";\n";
        }
        if (PQsendQuery(m_conn, text.isEmpty() ? sql.constData() : (text + sql).constData()) == 1)
            return true;
        connectionError();
        return false;
    }
    // The next result of the statements sent; null after the last.
    PGresult *next() { return PQgetResult(m_conn); }
    // Reads the results of the statements sent up to the next that has
    // status `until` (returned; the caller clears it), or to their end
    // (null). False when one failed (code and text set).
    bool resultsUntil(ExecStatusType until, PGresult **found)
    {
        *found = nullptr;
        bool ok = true;
        while (PGresult *r = next()) {
            const ExecStatusType status = PQresultStatus(r);
            if (status == PGRES_COMMAND_OK && std::strncmp(PQcmdStatus(r), "COPY", 4) == 0)
                copied = std::strtoll(PQcmdTuples(r), nullptr, 10);
            if (ok && status == until && until != PGRES_COMMAND_OK) {
                *found = r;
                return true;
            }
            if (ok && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
                resultError(r);
                ok = false;
            }
            if (status == PGRES_COPY_IN) // not expected: ended at once
                PQputCopyEnd(m_conn, "unexpected");
            PQclear(r);
        }
        return ok;
    }
    // Runs `sql` (one or more statements) to its end.
    bool run(const QByteArray &sql)
    {
        PGresult *none = nullptr;
        return send(sql) && resultsUntil(PGRES_COMMAND_OK, &none);
    }
    bool put(QByteArray &data)
    {
        if (data.isEmpty())
            return true;
        const bool ok = PQputCopyData(m_conn, data.constData(), int(data.size())) == 1;
        data.truncate(0);
        if (!ok)
            connectionError();
        return ok;
    }
    bool end(const char *abandon)
    {
        if (PQputCopyEnd(m_conn, abandon) == 1)
            return true;
        connectionError();
        return false;
    }
    void resultError(const PGresult *r)
    {
        const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        const char *primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
        code = state ? QString::fromLatin1(state) : QStringLiteral("-1");
        text = QString::fromUtf8(primary ? primary : PQresultErrorMessage(r)).trimmed();
    }
    void connectionError()
    {
        code = QStringLiteral("-1");
        text = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    }

    QString code, text; // the last failure
    // The rows the last COPY stored, as the server counted them (a row a
    // trigger skipped is not among them); -1 before one ended.
    qint64 copied = -1;
    QStringEncoder encoder{QStringConverter::Utf8, QStringConverter::Flag::Stateless};

private:
    PGconn *m_conn;
    PgDeferred *m_deferred = nullptr;
};

} // namespace db
