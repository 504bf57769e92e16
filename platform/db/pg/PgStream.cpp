/*
 * Sends SQL scripts and COPY data straight through libpq and records failures in the status of the
 * Sqlca it shares with its caller. Both run and copyBegin first flush what the unit held back,
 * then send their own text. A COPY goes copyBegin, copyPut as often as needed, then copyEnd or
 * copyAbandon; finish reads the results to their end, which frees the handle for the next
 * statement.
 */
#include "platform/db/pg/PgStream.h"

#include "platform/db/EngineHandles.h"
#include "platform/db/pg/PgDriver.h"

#include <libpq-fe.h>

namespace db {

PgStream::PgStream(Sqlca &sqlca) : m_sqlca(sqlca)
{
    if (sqlca.engine() != Engine::Sqlite)
        m_conn = pgHandle(sqlca.database());
}

bool PgStream::fail(const QByteArray &state, const QString &text)
{
    m_sqlca.sqlcode = -1;
    m_sqlca.sqldbcode = QString::fromLatin1(state.isEmpty() ? QByteArray("-1") : state);
    m_sqlca.sqlerrtext = text;
    return false;
}

// Reads every result of what was sent; false (the first failure kept) when
// one failed.
bool PgStream::finish()
{
    bool ok = true;
    // libpq takes no new statement until PQgetResult returns null, so reading goes on after a
    // failure, and ok keeps a later error from replacing the first.
    while (PGresult *r = PQgetResult(m_conn)) {
        const ExecStatusType status = PQresultStatus(r);
        // Until the COPY is ended, PQgetResult would keep returning this state and the loop would
        // not finish.
        if (status == PGRES_COPY_IN) // not expected here: ended at once
            PQputCopyEnd(m_conn, "unexpected");
        else if (ok && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            const char *primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
            ok = fail(state ? QByteArray(state) : QByteArray(),
                      QString::fromUtf8(primary ? primary : PQresultErrorMessage(r)).trimmed());
        } else if (ok && status == PGRES_COMMAND_OK) {
            // Overwritten by each command that succeeds; one without a row count, for which
            // PQcmdTuples is empty, sets 0.
            m_copied = std::strtoll(PQcmdTuples(r), nullptr, 10);
        }
        PQclear(r);
    }
    if (ok) {
        m_sqlca.sqlcode = 0;
        m_sqlca.sqldbcode.clear();
        m_sqlca.sqlerrtext.clear();
    }
    return ok;
}

bool PgStream::sendHeld()
{
    // What the unit held back for its next statement goes first, alone.
    QString code, text;
    if (pgFlushDeferred(m_sqlca.database(), &code, &text))
        return true;
    return fail(code.toLatin1(), text);
}

bool PgStream::run(const QString &script)
{
    if (!m_conn)
        return fail({}, QStringLiteral("未连接数据库"));
    if (!sendHeld())
        return false;
    if (PQsendQuery(m_conn, script.toUtf8().constData()) != 1)
        return fail({}, QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
    return finish();
}

bool PgStream::copyBegin(const QString &copy)
{
    if (!m_conn)
        return fail({}, QStringLiteral("未连接数据库"));
    m_copied = 0;
    if (!sendHeld())
        return false;
    if (PQsendQuery(m_conn, copy.toUtf8().constData()) != 1)
        return fail({}, QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
    PGresult *r = PQgetResult(m_conn);
    const bool started = r && PQresultStatus(r) == PGRES_COPY_IN;
    if (!started) {
        const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const QString text = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(m_conn)).trimmed();
        PQclear(r);
        finish();
        return fail(state ? QByteArray(state) : QByteArray(), text);
    }
    PQclear(r);
    return true;
}

bool PgStream::copyPut(const QByteArray &rows)
{
    if (rows.isEmpty())
        return true;
    if (PQputCopyData(m_conn, rows.constData(), int(rows.size())) == 1)
        return true;
    // Taken before copyAbandon, whose calls on the connection can replace the message.
    const QString text = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    copyAbandon();
    return fail({}, text);
}

bool PgStream::copyEnd()
{
    // This only ends the sending; whether the server stored the rows shows in finish.
    if (PQputCopyEnd(m_conn, nullptr) != 1)
        return fail({}, QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
    return finish();
}

void PgStream::copyAbandon()
{
    // finish records the error the server raises for the abandoned COPY, so the earlier status is
    // saved and put back; an open transaction is aborted on the server all the same.
    const int sqlcode = m_sqlca.sqlcode;
    const QString code = m_sqlca.sqldbcode, text = m_sqlca.sqlerrtext;
    PQputCopyEnd(m_conn, "abandoned");
    finish();
    m_sqlca.sqlcode = sqlcode;
    m_sqlca.sqldbcode = code;
    m_sqlca.sqlerrtext = text;
}

} // namespace db
