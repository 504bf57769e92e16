/*
 * Reads the binary column of the rows chosen by a list of keys, straight through the SQLite or
 * libpq handle under the Qt connection. readBlobs() checks the names and the connection, then
 * hands over to the reader of the engine whose handle it gets. Both readers send all keys as one
 * text parameter and pass each row to the callback before fetching the next. Failures are told
 * through the return value and the optional error text; a stop by the callback counts as success.
 */
#include "platform/db/BlobReader.h"

#include "platform/db/EngineHandles.h"
#include "platform/db/Sqlca.h"

#include <QRegularExpression>
#include <QtEndian>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace db {

namespace {

// Names are written into the SQL as text, since a parameter can only stand for a value: `photo_1`
// passes, while `Photo`, `1a` and `a.b` are refused.
bool isName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

void setError(QString *error, const QString &code, const QString &text)
{
    if (error)
        *error = QStringLiteral("错误号：") + code + u'\n' + text.trimmed();
}

bool readSqlite(sqlite3 *handle, const QString &table, const QString &key, const QString &blob,
                const QList<qint64> &keys, const std::function<bool(qint64, QByteArrayView)> &each, QString *error)
{
    QByteArray list;
    list.reserve(keys.size() * 8 + 2);
    list += '[';
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (i)
            list += ',';
        list += QByteArray::number(keys[i]);
    }
    list += ']';
    // Keys 3 and 7 arrive as the single text `[3,7]`, so the statement has one parameter however
    // many keys there are. IN tests membership, so a key listed twice does not give its row twice.
    const QByteArray sql = QStringLiteral("SELECT t.%1, t.%2 FROM %3 t WHERE t.%1 IN (SELECT value FROM json_each(?1))")
                               .arg(key, blob, table)
                               .toUtf8();
    sqlite3_stmt *statement = nullptr;
    // The message is read before the statement is finalized, while it still belongs to the failed
    // call. Finalizing a null statement, as after a failed prepare, does nothing.
    auto fail = [&] {
        setError(error, QString::number(sqlite3_extended_errcode(handle)), QString::fromUtf8(sqlite3_errmsg(handle)));
        sqlite3_finalize(statement);
        return false;
    };
    if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
        return fail();
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so `list` must stay unchanged
    // until the statement is finalized.
    if (sqlite3_bind_text(statement, 1, list.constData(), int(list.size()), SQLITE_STATIC) != SQLITE_OK)
        return fail();
    for (;;) {
        const int step = sqlite3_step(statement);
        if (step == SQLITE_DONE)
            break;
        if (step != SQLITE_ROW)
            return fail();
        // The pointer is null for NULL and also for a zero-length blob; both reach the callback as
        // an empty view. The next step ends the life of these bytes.
        const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement, 1));
        const int length = sqlite3_column_bytes(statement, 1);
        if (!each(sqlite3_column_int64(statement, 0), QByteArrayView(bytes, bytes ? length : 0)))
            break;
    }
    sqlite3_finalize(statement);
    return true;
}

// A statement without values on the handle; false with the error set.
bool pgCommand(PGconn *conn, const char *sql, QString *error)
{
    PGresult *r = PQexec(conn, sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok)
        setError(error, QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE)),
                 QString::fromUtf8(PQerrorMessage(conn)));
    PQclear(r);
    return ok;
}

bool readPg(PGconn *conn, const QString &table, const QString &key, const QString &blob, const QList<qint64> &keys,
            const std::function<bool(qint64, QByteArrayView)> &each, QString *error)
{
    QByteArray list;
    list.reserve(keys.size() * 8 + 2);
    list += '{';
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (i)
            list += ',';
        list += QByteArray::number(keys[i]);
    }
    list += '}';
    // The cast fixes the key at eight bytes in the binary result, whatever integer type the column
    // has. Keys 3 and 7 are sent as the array text `{3,7}`.
    const QByteArray sql =
        QStringLiteral("SELECT CAST(t.%1 AS bigint), t.%2 FROM %3 t WHERE t.%1 = ANY (CAST($1 AS bigint[]))")
            .arg(key, blob, table)
            .toUtf8();
    // Inside a transaction a failed statement would abort it: the read runs
    // under a savepoint of its own there.
    const bool inTransaction = PQtransactionStatus(conn) == PQTRANS_INTRANS;
    if (inTransaction && !pgCommand(conn, "SAVEPOINT ruvo_blobs", error))
        return false;
    const char *values[] = {list.constData()};
    // The closing 1 asks for binary results, while the parameter itself goes as text. Single-row
    // mode has to be set after the send and before the first PQgetResult().
    bool ok = PQsendQueryParams(conn, sql.constData(), 1, nullptr, values, nullptr, nullptr, 1) == 1;
    if (!ok)
        setError(error, QStringLiteral("-1"), QString::fromUtf8(PQerrorMessage(conn)));
    else
        PQsetSingleRowMode(conn);
    bool wanted = true;
    // Every result up to the end is taken, also after a stop or a failure, so
    // that the connection is free for the next statement.
    while (PGresult *r = PQgetResult(conn)) {
        // In single-row mode each row is a PGRES_SINGLE_TUPLE, and a closing PGRES_TUPLES_OK
        // without rows marks success. Once `wanted` is false, further rows match neither branch
        // and are just cleared.
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_SINGLE_TUPLE && wanted && PQnfields(r) == 2 && PQntuples(r) == 1) {
            qint64 number = 0;
            // Binary integers come in network byte order, hence the big-endian read.
            if (PQgetlength(r, 0, 0) == 8)
                number = qFromBigEndian<qint64>(PQgetvalue(r, 0, 0));
            const bool null = PQgetisnull(r, 0, 1);
            wanted = each(number, QByteArrayView(null ? nullptr : PQgetvalue(r, 0, 1), null ? 0 : PQgetlength(r, 0, 1)));
        } else if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK && ok) {
            // Testing `ok` above keeps the first failure's text from being replaced by a later
            // one.
            ok = false;
            const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            setError(error, state ? QString::fromLatin1(state) : QStringLiteral("-1"),
                     QString::fromUtf8(PQresultErrorMessage(r)));
        }
        PQclear(r);
    }
    if (inTransaction) {
        QString ignored;
        // Rolling back to a savepoint leaves it defined, so the release below follows in both
        // cases. After a failed read its errors go to `ignored`, so the caller sees why the read
        // itself failed.
        if (!ok)
            pgCommand(conn, "ROLLBACK TO SAVEPOINT ruvo_blobs", &ignored);
        if (!pgCommand(conn, "RELEASE SAVEPOINT ruvo_blobs", ok ? error : &ignored))
            ok = false;
    }
    return ok;
}

} // namespace

bool readBlobs(Sqlca &sqlca, const QString &table, const QString &key, const QString &blob,
               const QList<qint64> &keys, const std::function<bool(qint64, QByteArrayView)> &each, QString *error)
{
    if (!isName(table) || !isName(key) || !isName(blob)) {
        setError(error, QStringLiteral("-1"), QStringLiteral("不是数据库的表名或列名"));
        return false;
    }
    // No keys means nothing to read: success, even without a connection.
    if (keys.isEmpty())
        return true;
    if (!sqlca.isConnected()) {
        setError(error, QStringLiteral("-1"), QStringLiteral("未连接数据库"));
        return false;
    }
    const QSqlDatabase database = sqlca.database();
    if (sqlite3 *handle = sqliteHandle(database))
        return readSqlite(handle, table, key, blob, keys, each, error);
    if (PGconn *conn = pgHandle(database))
        return readPg(conn, table, key, blob, keys, each, error);
    setError(error, QStringLiteral("-1"), QStringLiteral("数据库连接不支持读取照片"));
    return false;
}

} // namespace db
