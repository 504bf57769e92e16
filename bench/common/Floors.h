#pragma once
// The engines' own fastest ways of writing rows, the floors the benchmarks
// measure the system's writes against: on PostgreSQL COPY (text form)
// through libpq for inserts, and COPY into a temporary table joined by one
// UPDATE … FROM (or one set-based statement) for updates; on SQLite one raw
// prepared statement (sqlite3) stepped per row, its texts bound in place;
// each in one transaction, on the benchmark's own connection (the handles
// from RawDb.h).
#include "bench/common/Ratio.h"
#include "bench/common/RawDb.h"
#include "platform/db/Sqlca.h"

#include <QSqlDriver>
#include <QString>
#include <QStringEncoder>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

// Runs one or more statements; false (and the error on stderr) on a failure.
inline bool pgRun(PGconn *c, const QByteArray &sql)
{
    bool ok = PQsendQuery(c, sql.constData()) == 1;
    while (PGresult *r = PQgetResult(c)) {
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            if (ok)
                std::fprintf(stderr, "floor: %s", PQresultErrorMessage(r));
            ok = false;
        }
        PQclear(r);
    }
    return ok;
}

// The "?" of a statement numbered as libpq takes them ($1, $2, …).
inline QByteArray numbered(const QString &sql)
{
    QByteArray out;
    int n = 0;
    for (const QChar c : sql) {
        if (c == u'?')
            out += '$' + QByteArray::number(++n);
        else
            out += QString(c).toUtf8();
    }
    return out;
}

// One COPY … FROM STDIN in text form, its rows built field by field.
class CopyIn {
public:
    CopyIn(PGconn *c, const QByteArray &sql) : m_c(c)
    {
        PGresult *r = PQexec(c, sql.constData());
        m_ok = PQresultStatus(r) == PGRES_COPY_IN;
        if (!m_ok)
            std::fprintf(stderr, "floor: %s", PQresultErrorMessage(r));
        PQclear(r);
        m_data.reserve(300 * 1024);
    }
    // The text is encoded straight into the buffer of rows (reused from
    // batch to batch), and escaped there only when it holds a character
    // COPY's text form escapes.
    void text(const QString &s)
    {
        separate();
        const qsizetype at = m_data.size();
        m_data.resize(at + s.size() * 3);
        char *const start = m_data.data() + at;
        char *const end = m_encoder.appendToBuffer(start, s);
        m_data.resize(at + (end - start));
        if (std::any_of(start, end, [](char c) { return c == '\\' || c == '\t' || c == '\n' || c == '\r'; })) {
            m_scratch = QByteArray(m_data.constData() + at, end - start);
            m_data.resize(at);
            appendCopyText(m_data, m_scratch);
        }
    }
    void number(qint64 v)
    {
        separate();
        m_data += QByteArray::number(v);
    }
    void raw(const char *literal)
    {
        separate();
        m_data += literal;
    }
    void null() { raw("\\N"); }
    void endRow()
    {
        m_data += '\n';
        m_first = true;
        if (m_data.size() >= 256 * 1024)
            put();
    }
    bool finish()
    {
        put();
        m_ok = PQputCopyEnd(m_c, m_ok ? nullptr : "failed") == 1 && m_ok;
        while (PGresult *r = PQgetResult(m_c)) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK) {
                std::fprintf(stderr, "floor: %s", PQresultErrorMessage(r));
                m_ok = false;
            }
            PQclear(r);
        }
        return m_ok;
    }

private:
    void separate()
    {
        if (!m_first)
            m_data += '\t';
        m_first = false;
    }
    void put()
    {
        if (m_ok && !m_data.isEmpty())
            m_ok = PQputCopyData(m_c, m_data.constData(), int(m_data.size())) == 1;
        m_data.resize(0); // keeps the buffer's capacity
    }
    PGconn *m_c;
    QByteArray m_data, m_scratch;
    QStringEncoder m_encoder{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
    bool m_first = true;
    bool m_ok = false;
};

inline bool sqliteRun(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK;
    if (!ok)
        std::fprintf(stderr, "floor: %s\n", error ? error : "?");
    sqlite3_free(error);
    return ok;
}

// One prepared statement, its values bound from 1 and stepped row by row.
class RawStatement {
public:
    RawStatement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db));
    }
    ~RawStatement() { sqlite3_finalize(m_stmt); }
    RawStatement(const RawStatement &) = delete;
    RawStatement &operator=(const RawStatement &) = delete;
    bool ok() const { return m_stmt != nullptr; }
    // The row's texts are encoded once, into one buffer reused from row to
    // row, and bound SQLITE_STATIC: SQLite reads them where they are.
    void text(int i, const QString &s)
    {
        const size_t room = size_t(s.size()) * 3;
        if (m_used + room > m_utf8.size()) { // a row larger than the buffer: SQLite keeps its own copy
            const QByteArray u = s.toUtf8();
            sqlite3_bind_text(m_stmt, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            return;
        }
        char *const start = m_utf8.data() + m_used;
        char *const end = m_encoder.appendToBuffer(start, s);
        m_used += size_t(end - start);
        sqlite3_bind_text(m_stmt, i, start, int(end - start), SQLITE_STATIC);
    }
    void number(int i, qint64 v) { sqlite3_bind_int64(m_stmt, i, v); }
    void null(int i) { sqlite3_bind_null(m_stmt, i); }
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        m_used = 0;
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
    std::vector<char> m_utf8 = std::vector<char>(size_t(1) << 20);
    size_t m_used = 0;
    QStringEncoder m_encoder{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
};

} // namespace bench
