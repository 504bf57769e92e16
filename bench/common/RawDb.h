#pragma once
// The engines' own handles behind a connection, for the floors of the
// benchmarks: the libpq connection (COPY, one set-based statement) and the
// SQLite handle (a raw prepared statement in one transaction).
#include "platform/db/EngineHandles.h"
#include "platform/db/Sqlca.h"

#include <QByteArray>
#include <QSqlDriver>
#include <QString>
#include <QVariant>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <cstdio>
#include <vector>

namespace bench {

inline PGconn *pgHandle(db::Sqlca &sqlca)
{
    return sqlca.engine() == db::Engine::Postgres ? db::pgHandle(sqlca.database()) : nullptr;
}

inline sqlite3 *sqliteHandle(db::Sqlca &sqlca)
{
    return sqlca.engine() == db::Engine::Sqlite ? db::sqliteHandle(sqlca.database()) : nullptr;
}

// Runs one command through libpq; false (and the message on stderr) unless
// it ends with `expected`.
inline bool pgCommand(PGconn *conn, const char *sql, ExecStatusType expected = PGRES_COMMAND_OK)
{
    PGresult *r = PQexec(conn, sql);
    const bool ok = PQresultStatus(r) == expected;
    if (!ok)
        std::fprintf(stderr, "%s: %s\n", sql, PQerrorMessage(conn));
    PQclear(r);
    return ok;
}

// The floors' own statements on a client connection's handle run outside
// the client's units, so without the schema the client sets for each of
// them: the session searches it too (a benchmark's connection, never
// through a pooler). True on SQLite.
inline bool pgSearchSchema(db::Sqlca &sqlca, const QString &schema)
{
    PGconn *pg = sqlca.engine() == db::Engine::Postgres ? db::pgHandle(sqlca.database()) : nullptr;
    return !pg || schema.isEmpty() ||
           pgCommand(pg, QStringLiteral("SET search_path TO %1").arg(schema).toUtf8().constData());
}

// Reads the results of a pipeline up to its sync into `results` (owned by
// the caller); false when a statement failed.
inline bool pgPipelineResults(PGconn *c, std::vector<PGresult *> &results)
{
    bool ok = true;
    for (;;) {
        PGresult *r = PQgetResult(c);
        if (!r) {
            if (PQstatus(c) != CONNECTION_OK)
                return false;
            continue;
        }
        const ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_PIPELINE_SYNC) {
            PQclear(r);
            return ok;
        }
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            if (ok)
                std::fprintf(stderr, "floor: %s", PQresultErrorMessage(r));
            ok = false;
        }
        results.push_back(r);
    }
}

// Appends `value` in COPY's text form: backslash, tab and line ends escaped.
inline void appendCopyText(QByteArray &out, QByteArrayView value)
{
    // Runs without a character COPY's text form escapes go in whole.
    const char *run = value.data();
    const char *const end = value.data() + value.size();
    for (const char *p = run; p != end; ++p) {
        const char c = *p;
        if (c != '\\' && c != '\t' && c != '\n' && c != '\r')
            continue;
        out.append(run, p - run);
        out += c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\r";
        run = p + 1;
    }
    out.append(run, end - run);
}

// Ends a COPY … FROM STDIN whose lines were sent; false unless it stored them.
inline bool pgEndCopy(PGconn *conn, bool ok)
{
    ok = PQputCopyEnd(conn, ok ? nullptr : "failed") == 1 && ok;
    PGresult *r = PQgetResult(conn);
    ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    while ((r = PQgetResult(conn)))
        PQclear(r);
    if (!ok)
        std::fprintf(stderr, "COPY: %s\n", PQerrorMessage(conn));
    return ok;
}

inline bool sqliteCommand(sqlite3 *handle, const char *sql)
{
    char *error = nullptr;
    const bool ok = sqlite3_exec(handle, sql, nullptr, nullptr, &error) == SQLITE_OK;
    if (!ok)
        std::fprintf(stderr, "%s: %s\n", sql, error ? error : "?");
    sqlite3_free(error);
    return ok;
}

} // namespace bench
