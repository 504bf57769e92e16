// The bulk path's statements on SQLite: values bound straight on the connection's handle.
#include "platform/db/sqlite/SqliteStatement.h"

#include "platform/db/BulkValues.h"

namespace db {

using bulk::nullValue;
using bulk::stepThrough;

namespace {
// Binds `v` as parameter `i` (from 1), in the storage classes the Qt driver
// gives each type; texts lose their trailing blanks (the one change
// Sqlca::bindValue makes to a value of these types). Texts go in as UTF-8 (the database's own encoding, so
// SQLite stores them without converting them again), written at `utf8`,
// which must have room for 3 bytes per character of every text bound and
// outlive the step; blobs are bound in place, so `v` must outlive it too.
int bindSqlite(sqlite3_stmt *stmt, int i, const QVariant &v, QStringEncoder &encoder, char *&utf8)
{
    if (nullValue(v))
        return sqlite3_bind_null(stmt, i);
    if (isAsRead(v)) { // a value as read, bound exactly
        char *const start = utf8;
        utf8 = encoder.appendToBuffer(utf8, asReadText(v));
        return sqlite3_bind_text(stmt, i, start, int(utf8 - start), SQLITE_STATIC);
    }
    switch (v.typeId()) {
    case QMetaType::QString: {
        // Without its trailing blanks, as ValueCodec::bindText gives it.
        const QStringView text = ValueCodec::storedText(*static_cast<const QString *>(v.constData()));
        char *const start = utf8;
        utf8 = encoder.appendToBuffer(utf8, text);
        return sqlite3_bind_text(stmt, i, start, int(utf8 - start), SQLITE_STATIC);
    }
    case QMetaType::QByteArray: {
        const QByteArray &b = *static_cast<const QByteArray *>(v.constData());
        return sqlite3_bind_blob(stmt, i, b.constData(), int(b.size()), SQLITE_STATIC);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(stmt, i, v.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(stmt, i, v.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(stmt, i, v.toLongLong());
    default: {
        // Date-times with milliseconds, times as hh:mm:ss.zzz, the rest by their text.
        const QString s = v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(Qt::ISODateWithMs)
                          : v.typeId() == QMetaType::QTime   ? v.toTime().toString(QStringLiteral("hh:mm:ss.zzz"))
                                                             : v.toString();
        const QByteArray bytes = s.toUtf8();
        return sqlite3_bind_text(stmt, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    }
}

// The UTF-8 bytes the texts among `values` may take.
qsizetype utf8Room(const Params &values)
{
    qsizetype n = 0;
    for (const QVariant &v : values)
        if (v.typeId() == QMetaType::QString)
            n += static_cast<const QString *>(v.constData())->size() * 3;
        else if (isAsRead(v))
            n += asReadText(v).size() * 3;
    return n;
}
} // namespace

int bulk::stepThrough(sqlite3_stmt *stmt)
{
    int rc = sqlite3_step(stmt);
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(stmt);
    if (rc == SQLITE_ERROR || rc == SQLITE_CONSTRAINT)
        rc = sqlite3_reset(stmt);
    return rc;
}

qint64 Bulk::SqliteStatement::run(const QString &sql, const Params &values, std::vector<QVariant> *returned,
                                  QString *code, QString *text)
{
    auto failed = [&](int rc) {
        *code = QString::number(rc);
        *text = QString::fromUtf16(static_cast<const char16_t *>(sqlite3_errmsg16(m_db)));
        return qint64(-1);
    };
    if (!m_stmt || sql != m_text) {
        finish();
        const int rc = sqlite3_prepare16_v2(m_db, sql.utf16(), int(sql.size() * sizeof(QChar)), &m_stmt, nullptr);
        if (rc != SQLITE_OK) {
            const qint64 r = failed(rc);
            finish();
            return r;
        }
        m_text = sql;
    }
    if (sqlite3_bind_parameter_count(m_stmt) != values.size()) {
        *code = QStringLiteral("-1");
        *text = QStringLiteral("Parameter count mismatch");
        return -1;
    }
    // (At least one byte: an empty text must point somewhere, or SQLite binds NULL.)
    const size_t room = size_t(utf8Room(values)) + 1;
    if (m_utf8.size() < room)
        m_utf8.resize(room);
    char *utf8 = m_utf8.data();
    for (int i = 0; i < values.size(); ++i) {
        const int rc = bindSqlite(m_stmt, i + 1, values[i], m_encoder, utf8);
        if (rc != SQLITE_OK) {
            const qint64 r = failed(rc);
            finish();
            return r;
        }
    }
    const int rc = stepThrough(m_stmt);
    if (rc != SQLITE_DONE) {
        const qint64 r = failed(rc);
        sqlite3_reset(m_stmt);
        return r;
    }
    sqlite3_reset(m_stmt);
    const qint64 touched = sqlite3_changes(m_db);
    if (returned) {
        const qint64 id = sqlite3_last_insert_rowid(m_db);
        if (id != 0)
            returned->push_back(QVariant(id));
    }
    return touched;
}

} // namespace db
