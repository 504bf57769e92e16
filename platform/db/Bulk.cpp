#include "platform/db/Bulk.h"

#include "platform/db/EngineHandles.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <future>
#include <mutex>
#include <thread>

namespace db {

namespace {
const QString Savepoint = QStringLiteral("ruvo_bulk");

// A value the driver binds as NULL.
bool nullValue(const QVariant &v)
{
    if (v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString *>(v.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(v.constData())->isNull();
    case QMetaType::QDateTime:
        return static_cast<const QDateTime *>(v.constData())->isNull();
    case QMetaType::QDate:
        return static_cast<const QDate *>(v.constData())->isNull();
    case QMetaType::QTime:
        return static_cast<const QTime *>(v.constData())->isNull();
    default:
        return false;
    }
}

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
        // Without its trailing blanks, as Dialect::bindText gives it.
        const QStringView text = Dialect::storedText(*static_cast<const QString *>(v.constData()));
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

// Runs the statement to its end: SQLITE_DONE, or its error's own code (for
// a failed step, reset() gives the specific one).
int stepThrough(sqlite3_stmt *stmt)
{
    int rc = sqlite3_step(stmt);
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(stmt);
    if (rc == SQLITE_ERROR || rc == SQLITE_CONSTRAINT)
        rc = sqlite3_reset(stmt);
    return rc;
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

// The statement with its "?" placeholders numbered as libpq takes them
// ($1, $2, …); quoted text is left as it stands.
QByteArray numbered(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + 32);
    int n = 0;
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'?') {
            out += u'$' + QString::number(++n);
            continue;
        }
        out += c;
    }
    return out.toUtf8();
}

bool isIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}
} // namespace

// On SQLite the statements of a write run through the connection's own
// handle: one prepared statement, its values bound straight from the
// QVariants, without the driver's per-value bookkeeping. Errors read as the
// driver reports them (the result code and SQLite's message).
class Bulk::SqliteStatement {
public:
    explicit SqliteStatement(sqlite3 *db) : m_db(db) {}
    sqlite3 *handle() const { return m_db; }
    ~SqliteStatement() { finish(); }
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Runs `sql` with `values`; the rows it touched, or -1 with code and text set.
    qint64 run(const QString &sql, const Params &values, std::vector<QVariant> *returned, QString *code,
               QString *text)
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

    void finish()
    {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        m_text.clear();
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_text;
    // The texts of the values bound last, as UTF-8 (the statement points
    // into it until the next values are bound).
    std::vector<char> m_utf8;
    QStringEncoder m_encoder{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
};

// A large write on SQLite in two halves: the caller's thread asks for the
// rows and puts their values into the form SQLite binds (texts as UTF-8,
// blobs copied), a batch at a time, while a thread of its own binds and
// steps the statements of the batch before. The caller's work on its rows
// then overlaps SQLite's work on the rows before them. The connection's
// handle is used by that thread alone until finish() returns; rows are
// written in their order, each by the statement named with it.
// `identify`: each row's rowid is kept; `counted`: each row must touch a row
// of the table (an update or delete found by its key and values as read),
// or the write stops there as a conflict.
class Bulk::SqlitePipe {
public:
    SqlitePipe(sqlite3 *db, bool identify, bool counted)
        : m_db(db), m_identify(identify), m_counted(counted), m_thread([this] { run(); })
    {
        m_batch.reset();
    }
    // Rows sent but not yet written are left unwritten.
    ~SqlitePipe()
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.clear();
        }
        stop();
    }
    SqlitePipe(const SqlitePipe &) = delete;
    SqlitePipe &operator=(const SqlitePipe &) = delete;

    // A statement for the rows that follow; its number.
    int statement(const QString &sql)
    {
        std::lock_guard lock(m_mutex);
        m_texts.push_back(sql);
        return int(m_texts.size()) - 1;
    }
    // The next value of the row being put together, as Sqlca would bind it.
    void add(const QVariant &v) { m_batch.add(v); }
    // Ends the row `row` of the write, for statement `statement`.
    void endRow(int row, int statement)
    {
        m_batch.rows.push_back(row);
        m_batch.statements.push_back(statement);
        m_batch.ends.push_back(int(m_batch.cells.size()));
        if (m_batch.rows.size() >= RowsABatch)
            send();
    }
    // A row failed on the other thread: no more rows are wanted.
    bool failed() const { return m_failed.load(std::memory_order_relaxed); }

    struct Outcome {
        bool ok = true;
        int failedRow = -1;
        bool conflict = false; // the row touched nothing: changed or deleted since it was read
        QString code, text;
        std::vector<qint64> ids; // each row's rowid, in order
    };
    // Waits for every row sent to be written (or one to fail).
    Outcome finish()
    {
        if (!m_batch.rows.empty())
            send();
        stop();
        return std::move(m_outcome);
    }

private:
    static constexpr size_t RowsABatch = 512;
    static constexpr size_t InFlight = 3;

    struct Cell {
        enum Kind : char { Null, Text, Blob, Int, Real } kind = Null;
        int size = 0;       // of a text or blob
        qint64 value = 0;   // an integer, or where a text or blob starts in bytes
        double real = 0;
    };
    struct Batch {
        std::vector<int> rows, statements, ends;
        std::vector<Cell> cells;
        std::vector<char> bytes;
        QStringEncoder encoder{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
        void reset()
        {
            rows.clear();
            statements.clear();
            ends.clear();
            cells.clear();
            bytes.assign(1, 0); // (an empty text or blob points somewhere, or SQLite binds NULL)
        }
        void text(QStringView s)
        {
            const size_t at = bytes.size();
            bytes.resize(at + size_t(s.size()) * 3);
            char *end = encoder.appendToBuffer(bytes.data() + at, s);
            bytes.resize(size_t(end - bytes.data()));
            cells.push_back({Cell::Text, int(bytes.size() - at), qint64(at), 0});
        }
        // Bound as bindSqlite() binds it (date-times and decimals already in
        // the form Sqlca binds).
        void add(const QVariant &v)
        {
            if (nullValue(v)) {
                cells.push_back({});
                return;
            }
            if (isAsRead(v)) {
                text(asReadText(v));
                return;
            }
            switch (v.typeId()) {
            case QMetaType::QString: {
                text(Dialect::storedText(*static_cast<const QString *>(v.constData())));
                return;
            }
            case QMetaType::QByteArray: {
                const QByteArray &b = *static_cast<const QByteArray *>(v.constData());
                const size_t at = bytes.size();
                bytes.insert(bytes.end(), b.constData(), b.constData() + b.size());
                cells.push_back({Cell::Blob, int(b.size()), qint64(at), 0});
                return;
            }
            case QMetaType::Int:
            case QMetaType::Bool:
                cells.push_back({Cell::Int, 0, v.toInt(), 0});
                return;
            case QMetaType::Double:
                cells.push_back({Cell::Real, 0, 0, v.toDouble()});
                return;
            case QMetaType::UInt:
            case QMetaType::LongLong:
                cells.push_back({Cell::Int, 0, v.toLongLong(), 0});
                return;
            default:
                text(v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(Qt::ISODateWithMs)
                     : v.typeId() == QMetaType::QTime   ? v.toTime().toString(QStringLiteral("hh:mm:ss.zzz"))
                                                        : v.toString());
                return;
            }
        }
    };

    void send()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queue.size() < InFlight || m_done; });
        if (m_done) { // the other side stopped at a failure: the batch is not wanted
            m_batch.reset();
            return;
        }
        m_queue.push_back(std::move(m_batch));
        Batch spare;
        if (!m_free.empty()) {
            spare = std::move(m_free.back());
            m_free.pop_back();
        }
        m_batch = std::move(spare);
        m_batch.reset();
        m_changed.notify_all();
    }

    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }

    void run()
    {
        for (;;) {
            Batch batch;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_queue.empty() || m_closed; });
                if (m_queue.empty())
                    return;
                batch = std::move(m_queue.front());
                m_queue.pop_front();
                m_changed.notify_all();
            }
            if (!write(batch)) {
                std::lock_guard lock(m_mutex);
                m_done = true;
                m_failed = true;
                m_queue.clear();
                m_changed.notify_all();
                return;
            }
            std::lock_guard lock(m_mutex);
            m_free.push_back(std::move(batch));
        }
    }

    bool fail(int row, int rc)
    {
        m_outcome.ok = false;
        m_outcome.failedRow = row;
        m_outcome.code = QString::number(rc);
        m_outcome.text = QString::fromUtf16(static_cast<const char16_t *>(sqlite3_errmsg16(m_db)));
        return false;
    }

    bool write(const Batch &b)
    {
        int from = 0;
        for (size_t k = 0; k < b.rows.size(); ++k) {
            const int row = b.rows[k], to = b.ends[k];
            if (b.statements[k] != m_current || !m_stmt) {
                if (m_stmt)
                    sqlite3_finalize(m_stmt);
                m_stmt = nullptr;
                QString sql;
                {
                    std::lock_guard lock(m_mutex);
                    sql = m_texts[size_t(b.statements[k])];
                }
                const int rc = sqlite3_prepare16_v2(m_db, sql.utf16(), int(sql.size() * sizeof(QChar)), &m_stmt, nullptr);
                if (rc != SQLITE_OK) {
                    fail(row, rc);
                    if (m_stmt)
                        sqlite3_finalize(m_stmt);
                    m_stmt = nullptr;
                    return false;
                }
                m_current = b.statements[k];
            }
            if (sqlite3_bind_parameter_count(m_stmt) != to - from) {
                m_outcome = {false, row, false, QStringLiteral("-1"), QStringLiteral("Parameter count mismatch"), {}};
                return false;
            }
            for (int i = from; i < to; ++i) {
                const Cell &c = b.cells[size_t(i)];
                int rc = SQLITE_OK;
                switch (c.kind) {
                case Cell::Null:
                    rc = sqlite3_bind_null(m_stmt, i - from + 1);
                    break;
                case Cell::Text:
                    rc = sqlite3_bind_text(m_stmt, i - from + 1, b.bytes.data() + c.value, c.size, SQLITE_STATIC);
                    break;
                case Cell::Blob:
                    rc = sqlite3_bind_blob(m_stmt, i - from + 1, b.bytes.data() + c.value, c.size, SQLITE_STATIC);
                    break;
                case Cell::Int:
                    rc = sqlite3_bind_int64(m_stmt, i - from + 1, c.value);
                    break;
                case Cell::Real:
                    rc = sqlite3_bind_double(m_stmt, i - from + 1, c.real);
                    break;
                }
                if (rc != SQLITE_OK)
                    return fail(row, rc);
            }
            const int rc = stepThrough(m_stmt);
            if (rc != SQLITE_DONE) {
                fail(row, rc);
                sqlite3_reset(m_stmt);
                return false;
            }
            sqlite3_reset(m_stmt);
            if (m_counted && sqlite3_changes(m_db) == 0) {
                m_outcome.ok = false;
                m_outcome.failedRow = row;
                m_outcome.conflict = true;
                return false;
            }
            if (m_identify) {
                const qint64 id = sqlite3_last_insert_rowid(m_db);
                if (id != 0)
                    m_outcome.ids.push_back(id);
            }
            from = to;
        }
        return true;
    }

    sqlite3 *const m_db;
    const bool m_identify, m_counted;
    Batch m_batch; // being put together on the caller's thread
    // The other thread's: the statement prepared and which it is.
    sqlite3_stmt *m_stmt = nullptr;
    int m_current = -1;
    Outcome m_outcome; // read once the thread has ended
    std::atomic<bool> m_failed{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QString> m_texts;
    std::deque<Batch> m_queue;
    std::vector<Batch> m_free;
    bool m_closed = false; // no more batches come
    bool m_done = false;   // the thread stopped at a failure
    std::thread m_thread;  // last: it starts at once
};

namespace {
// Values that take another form before SQLite binds them (Sqlca::bindValue):
// date-times and decimals.
bool needsBindForm(const QVariant &v)
{
    return v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate ||
           v.userType() == qMetaTypeId<Decimal>();
}

// The rows from which a write goes through COPY: an insert streams its rows
// in one round trip (two with identities), an update or delete takes three
// and a temporary table, which pays from about a thousand rows on.
constexpr int CopyInsertRows = 64;
constexpr int CopyChangeRows = 1000;
// The rows from which an insert on SQLite goes through SqlitePipe.
constexpr int PipedRows = 256;
// Rows streamed to the server a piece at a time.
constexpr qsizetype CopyPiece = 256 * 1024;
const QByteArray CopySavepoint = QByteArrayLiteral("ruvo_copy");
const QString CopyRowsTable = QStringLiteral("ruvo_bulk_rows");

// Appends `text` in COPY's text form: UTF-8, backslash, tab and line ends
// escaped.
void appendCopyText(QByteArray &out, QStringView text, QStringEncoder &encoder)
{
    const qsizetype at = out.size();
    out.resize(at + text.size() * 3);
    char *end = encoder.appendToBuffer(out.data() + at, text);
    out.truncate(end - out.constData());
    const char *p = out.constData() + at;
    const char *e = out.constData() + out.size();
    bool plain = true;
    for (; p < e && plain; ++p)
        plain = *p != '\\' && *p != '\t' && *p != '\n' && *p != '\r';
    if (plain)
        return;
    const QByteArray raw = out.mid(at);
    out.truncate(at);
    for (const char c : raw) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

// Appends one value, as Sqlca binds it, in COPY's text form (\N for NULL);
// the same texts the array elements of the statements take.
void appendCopyValue(QByteArray &out, const QVariant &v, QStringEncoder &encoder)
{
    if (!v.isValid() || nullValue(v)) {
        out += "\\N";
        return;
    }
    switch (v.typeId()) {
    case QMetaType::QString:
        appendCopyText(out, *static_cast<const QString *>(v.constData()), encoder);
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        out += QByteArray::number(v.toLongLong());
        return;
    case QMetaType::Bool:
        out += v.toBool() ? 't' : 'f';
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        out += QByteArray::number(v.toDouble(), 'g', 17);
        return;
    case QMetaType::QDateTime:
        out += v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1();
        return;
    case QMetaType::QDate:
        out += v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
        return;
    case QMetaType::QTime:
        out += v.toTime().toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1();
        return;
    case QMetaType::QByteArray:
        out += "\\\\x";
        out += static_cast<const QByteArray *>(v.constData())->toHex();
        return;
    default:
        appendCopyText(out, v.toString(), encoder);
        return;
    }
}
} // namespace

// On PostgreSQL large writes stream their rows with COPY through the
// connection's own libpq handle (the driver holds no result open on it
// between statements). Several statements go in one round trip; their
// results are read in turn.
class Bulk::PgCopy {
public:
    explicit PgCopy(PGconn *conn) : m_conn(conn) {}


    // Runs one statement with its values as texts; the rows it touched, or
    // -1 (code and text set).
    qint64 execute(const QByteArray &sql, const std::vector<const char *> &values)
    {
        PGresult *r = PQexecParams(m_conn, sql.constData(), int(values.size()), nullptr, values.data(), nullptr,
                                   nullptr, 0);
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
        if (PQsendQuery(m_conn, sql.constData()) == 1)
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
    QStringEncoder encoder{QStringConverter::Utf8, QStringConverter::Flag::Stateless};

private:
    PGconn *m_conn;
};

Bulk::Bulk(Sqlca &sqlca) : m_sqlca(sqlca)
{
    if (m_sqlca.engine() == Engine::Sqlite) {
        if (sqlite3 *handle = sqliteHandle(m_sqlca.database()))
            m_sqlite = std::make_unique<SqliteStatement>(handle);
    } else if (PGconn *conn = pgHandle(m_sqlca.database())) {
        m_copy = std::make_unique<PgCopy>(conn);
    }
}

Bulk::~Bulk() = default;

QString Bulk::conflictText()
{
    return QStringLiteral("数据在读取后已被修改或删除，没有保存任何修改，请刷新后重新操作。");
}

bool Bulk::insert(const QString &table, const QStringList &columns, int rows, const RowValues &values,
                  const QString &identity, std::vector<QVariant> *identities)
{
    Shape shape{Kind::Insert, table, columns, {}, {}, {}, identity, {}, {}, false, {}, {}};
    return write(shape, rows, values, identity.isEmpty() ? nullptr : identities);
}

bool Bulk::update(const QString &table, const QStringList &set, const QStringList &keys, const QStringList &checks,
                  int rows, const RowValues &values)
{
    Shape shape{Kind::Update, table, set + keys + checks, set, keys, checks, {}, {}, {}, false, {}, {}};
    return write(shape, rows, values, nullptr);
}

bool Bulk::remove(const QString &table, const QStringList &keys, const QStringList &checks, int rows,
                  const RowValues &values)
{
    Shape shape{Kind::Delete, table, keys + checks, {}, keys, checks, {}, {}, {}, false, {}, {}};
    return write(shape, rows, values, nullptr);
}

bool Bulk::checkNames(const Shape &shape)
{
    bool ok = isIdentifier(shape.table) && (shape.identity.isEmpty() || isIdentifier(shape.identity));
    for (const QString &c : shape.columns)
        ok = ok && isIdentifier(c);
    if (shape.kind != Kind::Insert && (shape.keys.isEmpty() || (shape.kind == Kind::Update && shape.set.isEmpty())))
        ok = false;
    if (!ok)
        m_sqlca.fail(QStringLiteral("-1"), QStringLiteral("批量写入 %1 的表名或列名不正确").arg(shape.table));
    return ok;
}

namespace {
// The value of a default expression that is a constant ('0'::character
// varying, 2, '00'::bpchar, -1.5), in COPY's text form; nullopt for any
// other expression (a function call, a sequence).
std::optional<QByteArray> constantValue(const QString &expression)
{
    static const QRegularExpression quoted(QStringLiteral("^'((?:[^'\\\\]|'')*)'(?:::[A-Za-z ]+)?$"));
    static const QRegularExpression number(QStringLiteral("^\\(?(-?[0-9]+(?:\\.[0-9]+)?)\\)?(?:::[A-Za-z ]+)?$"));
    if (const auto m = quoted.match(expression); m.hasMatch()) {
        QString text = m.captured(1);
        text.replace(QStringLiteral("''"), QStringLiteral("'"));
        if (text.contains(u'\t') || text.contains(u'\n') || text.contains(u'\r'))
            return std::nullopt;
        return text.toUtf8();
    }
    if (const auto m = number.match(expression); m.hasMatch())
        return m.captured(1).toLatin1();
    return std::nullopt;
}
} // namespace

bool Bulk::loadTypes(Shape &shape)
{
    const QString sql = m_sqlca.dialect().bulkColumnTypes();
    if (sql.isEmpty())
        return true;
    // Read once per connection (a statement that changes tables forgets it).
    auto known = m_sqlca.m_bulkTables.value(shape.table);
    if (!known) {
        Rows r = m_sqlca.exec(sql, {shape.table});
        if (!r.ok())
            return false;
        auto table = std::make_shared<BulkTable>();
        // Type names come from the catalogue; only plain ones are written into the statement.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9 _]*$"));
        while (r.next()) {
            const QString name = r.text(0), type = r.text(1);
            if (plain.match(type).hasMatch())
                table->types.insert(name, type);
            if (r.value(2).toBool())
                table->defaults.insert(name);
            if (!r.isNull(3))
                if (auto value = constantValue(r.text(3).trimmed()))
                    table->constantDefaults.insert(name, *value);
        }
        m_sqlca.m_bulkTables.insert(shape.table, table);
        known = table;
    }
    shape.types = known->types;
    shape.defaults = known->defaults;
    shape.columnsKnown = known;
    shape.known = true;
    return true;
}

bool Bulk::write(const Shape &given, int rows, const RowValues &values, std::vector<QVariant> *identities)
{
    m_failedRow = -1;
    m_conflict = false;
    m_unnamed = false;
    if (identities)
        identities->clear();
    if (!m_sqlca.usable())
        return false;
    Shape shape = given;
    if (!checkNames(shape))
        return false;
    if (rows <= 0) {
        m_sqlca.setOk(0, false);
        return true;
    }
    if (identities)
        identities->reserve(size_t(rows));
    // The statement goes with the call: none is left open on the connection.
    struct Finish {
        SqliteStatement *statement;
        ~Finish()
        {
            if (statement)
                statement->finish();
        }
    } finish{m_sqlite.get()};
    // One unit: inside the caller's atomic() the write is part of it (its
    // failure, always an error status, fails that unit, which undoes it),
    // without a savepoint of its own; else an atomic() of its own.
    const auto work = [&] {
        if (!loadTypes(shape))
            return false;
        if (m_copy && rows >= (shape.kind == Kind::Insert ? CopyInsertRows : CopyChangeRows)) {
            switch (copy(shape, rows, values, identities)) {
            case Copied::Done:
                return true;
            case Copied::Failed:
                return false;
            case Copied::Again:
                if (identities)
                    identities->clear();
                break;
            }
        }
        return statements(shape, rows, values, identities);
    };
    const bool ok = m_sqlca.m_atomicDepth > 0 ? work() && !m_sqlca.m_atomicFailed : m_sqlca.atomic(work);
    if (!ok) {
        if (identities)
            identities->clear();
        return false;
    }
    m_sqlca.setOk(rows, false);
    return true;
}

Bulk::Copied Bulk::copy(const Shape &shape, int rows, const RowValues &values, std::vector<QVariant> *identities)
{
    PgCopy &pg = *m_copy;
    const Dialect &d = m_sqlca.dialect();
    const bool insert = shape.kind == Kind::Insert;
    const bool identify = insert && identities && !shape.identity.isEmpty();
    const int width = int(shape.columns.size());
    auto failed = [&] {
        m_sqlca.fail(pg.code, pg.text);
        return Copied::Failed;
    };
    pg.code.clear();
    pg.text.clear();
    m_sqlca.boundWait();
    bool savepoint = false;
    // Undone: the statements write the rows again (and name a failing one),
    // unless a wait for another client ran out: the write ends with it.
    auto again = [&] {
        while (PGresult *r = pg.next())
            PQclear(r);
        const bool busy = !pg.code.isEmpty() && d.errorKind(pg.code) == Dialect::ErrorKind::Busy;
        const QString code = pg.code, text = pg.text;
        if (savepoint && !pg.run("ROLLBACK TO SAVEPOINT " + CopySavepoint + "; RELEASE SAVEPOINT " + CopySavepoint))
            return failed();
        if (busy) {
            pg.code = code;
            pg.text = text;
            return failed();
        }
        return Copied::Again;
    };

    // Per column of an insert: the text of a cell left to its default (\N
    // where the column has none); null where the default is no constant.
    std::vector<const QByteArray *> byDefault(size_t(width), nullptr);
    static const QByteArray null = QByteArrayLiteral("\\N");
    if (insert) {
        for (int c = 0; c < width; ++c) {
            const QString &column = shape.columns[c];
            if (!shape.defaults.contains(column))
                byDefault[size_t(c)] = &null;
            else if (shape.columnsKnown) {
                auto it = shape.columnsKnown->constantDefaults.constFind(column);
                if (it != shape.columnsKnown->constantDefaults.constEnd())
                    byDefault[size_t(c)] = &it.value();
            }
        }
    }

    // Sends `sql`, whose COPY … FROM STDIN comes last but for statements
    // after it, and streams the rows in COPY's text form (each after its
    // identity value when `ids` are given), a piece at a time. Again when a
    // row cannot go this way (the statements name it) or the server refuses.
    auto streamRows = [&](const QByteArray &sql, const std::vector<qlonglong> *ids) {
        if (!pg.send(sql))
            return failed();
        savepoint = true;
        PGresult *copyIn = nullptr;
        if (!pg.resultsUntil(PGRES_COPY_IN, &copyIn) || !copyIn)
            return Copied::Again;
        PQclear(copyIn);
        QByteArray data;
        data.reserve(CopyPiece + 64 * 1024);
        Params row;
        bool streamed = true;
        for (int r = 0; r < rows && streamed; ++r) {
            row.clear();
            values(r, row);
            if (row.size() != width) {
                streamed = false; // the statements name the row
                break;
            }
            if (ids) {
                data += QByteArray::number((*ids)[size_t(r)]);
                data += '\t';
            }
            for (int c = 0; c < width; ++c) {
                if (c)
                    data += '\t';
                const QVariant &v = row[c];
                if (insert && !v.isValid()) {
                    if (!byDefault[size_t(c)]) {
                        streamed = false; // a default the server has to work out
                        break;
                    }
                    data += *byDefault[size_t(c)];
                } else if (v.typeId() == QMetaType::QString) {
                    // A text as bindValue() gives it (blanks at its end dropped,
                    // as Dialect::bindText does), without a copy of the value.
                    const QString &text = *static_cast<const QString *>(v.constData());
                    if (nullValue(v)) {
                        data += "\\N";
                    } else {
                        appendCopyText(data, Dialect::storedText(text), pg.encoder);
                    }
                } else {
                    appendCopyValue(data, m_sqlca.bindValue(v), pg.encoder);
                }
            }
            data += '\n';
            if (data.size() >= CopyPiece && !pg.put(data))
                return failed();
        }
        if (!streamed)
            return pg.end("abandoned") ? Copied::Again : failed();
        if (!pg.put(data) || !pg.end(nullptr))
            return failed();
        return Copied::Done;
    };

    if (identify) {
        // Identity values in row order, every value of the sequence going to
        // a row (none skipped, as on SQLite). First the sequence's own
        // default: the COPY leaves the column to it, as a COPY by hand does,
        // and the value the sequence gives next, read before without taking
        // it, and its last value after tell whether every value in between
        // went to these rows (none to another session meanwhile); the rows,
        // written in their order, then hold them in that order. Otherwise
        // (another session took values, a default that is not the
        // sequence's, a sequence that has given no value since it was set)
        // the rows go with the values taken beforehand in one statement.
        const QByteArray table = shape.table.toLatin1(), column = shape.identity.toLatin1();
        const QByteArray serial = "CAST(pg_get_serial_sequence('" + table + "', '" + column + "') AS regclass)";
        const QByteArray probe =
            "SAVEPOINT " + CopySavepoint + "; SELECT pg_sequence_last_value(s) + q.seqincrement, q.seqincrement, "
            "q.seqincrement > 0 AND NOT q.seqcycle AND (a.attidentity <> '' OR "
            "pg_get_expr(d.adbin, d.adrelid) = format('nextval(%L::regclass)', s::text)) FROM " + serial + " s "
            "JOIN pg_sequence q ON q.seqrelid = s "
            "JOIN pg_attribute a ON a.attrelid = CAST('" + table + "' AS regclass) AND a.attname = '" + column + "' "
            "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum";
        if (!pg.send(probe))
            return failed();
        savepoint = true;
        PGresult *r = nullptr;
        if (!pg.resultsUntil(PGRES_TUPLES_OK, &r) || !r)
            return again();
        qlonglong first = 0, step = 0;
        bool byDefaultIds = false;
        if (PQntuples(r) == 1 && !PQgetisnull(r, 0, 0) && !PQgetisnull(r, 0, 2)) {
            first = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
            step = std::strtoll(PQgetvalue(r, 0, 1), nullptr, 10);
            byDefaultIds = std::strcmp(PQgetvalue(r, 0, 2), "t") == 0 && step > 0;
        }
        PQclear(r);
        while (PGresult *rest = pg.next())
            PQclear(rest);

        if (byDefaultIds) {
            const Copied streamed =
                streamRows(d.copyInto(shape.table, shape.columns).toUtf8() + "; SELECT currval(" + serial + ")", nullptr);
            if (streamed != Copied::Done)
                return streamed == Copied::Again ? again() : streamed;
            PGresult *none = nullptr;
            if (!pg.resultsUntil(PGRES_TUPLES_OK, &r) || !r) // the COPY refused a row
                return again();
            const qlonglong last = PQntuples(r) == 1 ? std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10) : 0;
            PQclear(r);
            if (!pg.resultsUntil(PGRES_COMMAND_OK, &none))
                return again();
            if (__int128(last) - __int128(first) == __int128(rows - 1) * step) {
                if (!pg.run("RELEASE SAVEPOINT " + CopySavepoint))
                    return failed();
                for (int i = 0; i < rows; ++i)
                    identities->push_back(QVariant(qlonglong(first + qlonglong(i) * step)));
                return Copied::Done;
            }
            // Values went to another session meanwhile: the rows go again.
            if (!pg.run("ROLLBACK TO SAVEPOINT " + CopySavepoint))
                return failed();
        }

        // (The sequence found once, not for every value.)
        if (!pg.send("SELECT nextval(s) FROM " + serial + " s, generate_series(1, " + QByteArray::number(rows) + ")"))
            return failed();
        if (!pg.resultsUntil(PGRES_TUPLES_OK, &r) || !r)
            return again();
        std::vector<qlonglong> ids;
        ids.reserve(size_t(rows));
        bool ok = PQntuples(r) == rows;
        for (int i = 0; ok && i < rows; ++i) {
            ok = !PQgetisnull(r, i, 0);
            ids.push_back(std::strtoll(PQgetvalue(r, i, 0), nullptr, 10));
        }
        PQclear(r);
        if (!ok) // no sequence behind the column
            return again();
        while (PGresult *rest = pg.next())
            PQclear(rest);
        QStringList columns = shape.columns;
        columns.prepend(shape.identity);
        const Copied streamed =
            streamRows(d.copyInto(shape.table, columns).toUtf8() + "; RELEASE SAVEPOINT " + CopySavepoint, &ids);
        if (streamed != Copied::Done)
            return streamed == Copied::Again ? again() : streamed;
        PGresult *none = nullptr;
        if (!pg.resultsUntil(PGRES_COMMAND_OK, &none))
            return again();
        for (qlonglong id : ids)
            identities->push_back(QVariant(id));
        return Copied::Done;
    }

    QByteArray sql = "SAVEPOINT " + CopySavepoint + "; ";
    if (insert) {
        sql += d.copyInto(shape.table, shape.columns).toUtf8() + "; RELEASE SAVEPOINT " + CopySavepoint;
    } else {
        sql += d.copyRowsTable(CopyRowsTable, shape.columns, shape.types).toUtf8() + "; COPY " +
               CopyRowsTable.toUtf8() + " FROM STDIN; " +
               (shape.kind == Kind::Update ? d.copyUpdate(shape.table, CopyRowsTable, shape.set, shape.keys, shape.checks)
                                           : d.copyDelete(shape.table, CopyRowsTable, shape.keys, shape.checks))
                   .toUtf8();
    }
    const Copied streamed = streamRows(sql, nullptr);
    if (streamed != Copied::Done)
        return streamed == Copied::Again ? again() : streamed;
    if (insert) {
        PGresult *none = nullptr;
        if (!pg.resultsUntil(PGRES_COMMAND_OK, &none))
            return again();
        return Copied::Done;
    }
    // The COPY's result, then the statement's: every row found as read.
    qint64 touched = -1;
    bool ok = true;
    int results = 0;
    while (PGresult *r = pg.next()) {
        const ExecStatusType status = PQresultStatus(r);
        if (ok && status != PGRES_COMMAND_OK) {
            pg.resultError(r);
            ok = false;
        } else if (ok && ++results == 2) {
            touched = std::strtoll(PQcmdTuples(r), nullptr, 10);
        }
        PQclear(r);
    }
    if (!ok || touched < rows)
        return again();
    if (!pg.run("DROP TABLE " + CopyRowsTable.toUtf8() + "; RELEASE SAVEPOINT " + CopySavepoint))
        return failed();
    return Copied::Done;
}

bool Bulk::statements(Shape &shape, int rows, const RowValues &values, std::vector<QVariant> *identities)
{
    const int width = int(shape.columns.size());
    auto wrongWidth = [&](int row, qsizetype got) {
        m_failedRow = row;
        m_sqlca.fail(QStringLiteral("-1"),
                     QStringLiteral("批量写入 %1：一行有 %2 个值，应有 %3 个").arg(shape.table).arg(got).arg(width));
        return false;
    };
    {
        if (shape.kind == Kind::Insert)
            return insertRows(shape, rows, values, identities);
        if (m_sqlite && rows >= PipedRows)
            return pipedWrite(shape, rows, values, nullptr);
        const int perStatement = m_sqlca.dialect().bulkRows(width);
        // The values of statement `first` (its first row), from the caller.
        auto collect = [&](int first, Params &raw) {
            const int n = std::min(perStatement, rows - first);
            raw.clear();
            raw.reserve(qsizetype(n) * width);
            for (int r = 0; r < n; ++r) {
                const qsizetype before = raw.size();
                values(first + r, raw);
                if (raw.size() - before != width)
                    return wrongWidth(first + r, raw.size() - before);
            }
            return true;
        };
        // With many rows a statement, the values of the next statement are
        // put into the engine's form on a thread of their own while the
        // server runs this one. (The caller's function runs on this thread.)
        Params raw[2];
        std::future<Params> next;
        auto prepare = [&](int first, const Params &collected) {
            const int n = std::min(perStatement, rows - first);
            next = std::async(std::launch::async, [this, &collected, n, width] { return bound(collected, 0, n, width); });
        };
        if (!collect(0, raw[0]))
            return false;
        // (A write of one statement has nothing to overlap: its values are
        // put into form here, without a thread.)
        const bool overlap = perStatement > 1 && rows > perStatement;
        if (overlap)
            prepare(0, raw[0]);
        for (int first = 0, k = 0; first < rows; first += perStatement, k ^= 1) {
            const int n = std::min(perStatement, rows - first);
            Params prepared;
            if (next.valid())
                prepared = next.get();
            if (first + n < rows) {
                if (!collect(first + n, raw[k ^ 1]))
                    return false;
                if (overlap)
                    prepare(first + n, raw[k ^ 1]);
            }
            if (!chunk(shape, first, n, raw[k], nullptr, overlap ? &prepared : nullptr))
                return false;
        }
        return true;
    }
}

bool Bulk::rowWidth(const Shape &shape, int r, const Params &row, int width)
{
    if (row.size() == width)
        return true;
    m_failedRow = r;
    m_sqlca.fail(QStringLiteral("-1"), QStringLiteral("批量写入 %1：一行有 %2 个值，应有 %3 个")
                                           .arg(shape.table)
                                           .arg(row.size())
                                           .arg(width));
    return false;
}

bool Bulk::pipedWrite(const Shape &shape, int rows, const RowValues &values, std::vector<QVariant> *identities)
{
    const bool insert = shape.kind == Kind::Insert;
    const int width = int(shape.columns.size());
    // (An update or delete leaves no column to a default: one statement.)
    std::vector<bool> hasDefault(static_cast<size_t>(width));
    for (int c = 0; c < width; ++c)
        hasDefault[size_t(c)] = insert && (!shape.known || shape.defaults.contains(shape.columns[c]));
    // The statement of each set of columns left to their defaults.
    std::map<std::vector<bool>, int> statements;
    std::vector<bool> mask(static_cast<size_t>(width)), lastMask;
    int current = -1;
    const QVariant nullText = QVariant(QMetaType(QMetaType::QString));
    SqlitePipe pipe(m_sqlite->handle(), identities != nullptr, !insert);
    Params row;
    for (int r = 0; r < rows && !pipe.failed(); ++r) {
        row.clear();
        values(r, row);
        if (!rowWidth(shape, r, row, width))
            return false;
        for (int c = 0; c < width; ++c)
            mask[size_t(c)] = !row[c].isValid() && hasDefault[size_t(c)];
        if (current < 0 || mask != lastMask) {
            lastMask = mask;
            auto found = statements.find(mask);
            if (found == statements.end()) {
                Shape group = shape;
                group.columns.clear();
                group.text.clear();
                for (int c = 0; c < width; ++c)
                    if (!mask[size_t(c)])
                        group.columns << shape.columns[c];
                found = statements.emplace(mask, pipe.statement(statement(group))).first;
            }
            current = found->second;
        }
        for (int c = 0; c < width; ++c) {
            if (mask[size_t(c)])
                continue;
            // A cell left to the default where the column has none: NULL.
            const QVariant &v = row[c].isValid() ? row[c] : nullText;
            pipe.add(needsBindForm(v) ? m_sqlca.bindValue(v) : v);
        }
        pipe.endRow(r, current);
    }
    const SqlitePipe::Outcome outcome = pipe.finish();
    if (!outcome.ok) {
        m_failedRow = outcome.failedRow;
        if (outcome.conflict) {
            m_conflict = true;
            m_sqlca.fail(QStringLiteral("-3"), conflictText());
        } else {
            m_sqlca.setError(outcome.code, outcome.text);
        }
        return false;
    }
    if (identities)
        for (const qint64 id : outcome.ids)
            identities->push_back(QVariant(id));
    return true;
}

bool Bulk::insertRows(const Shape &shape, int rows, const RowValues &values, std::vector<QVariant> *identities)
{
    if (m_sqlite && rows >= PipedRows)
        return pipedWrite(shape, rows, values, identities);
    // Consecutive rows that leave the same columns to their defaults go
    // together; a cell of a column without a default is NULL.
    const int width = int(shape.columns.size());
    std::vector<bool> hasDefault(static_cast<size_t>(width));
    for (int c = 0; c < width; ++c)
        hasDefault[size_t(c)] = !shape.known || shape.defaults.contains(shape.columns[c]);
    Shape group = shape;
    // groupMask: the defaults of the rows gathered; shapeMask: those that
    // group.columns and group.text were made for (kept while they still fit,
    // so that a statement of one row at a time is not made anew every row).
    std::vector<bool> groupMask, shapeMask, mask(static_cast<size_t>(width));
    Params row, groupValues;
    int groupFirst = 0, groupRows = 0, perStatement = 1;
    // With many rows a statement, a gathered group waits here while its
    // values are bound on a thread of their own, and is written once the
    // next group is gathered (or at the end): the binding of one statement
    // overlaps the server's work on the one before. Groups are written in
    // their order.
    struct Pending {
        Shape shape;
        int first = 0, rows = 0;
        Params raw;
        std::future<Params> bound; // declared after raw: it is waited for before raw goes
    };
    std::unique_ptr<Pending> pending;
    auto writePending = [&] {
        if (!pending)
            return true;
        const Params prepared = pending->bound.get();
        const bool ok = chunk(pending->shape, pending->first, pending->rows, pending->raw, identities, &prepared);
        pending.reset();
        return ok;
    };
    auto flush = [&] {
        if (groupRows == 0)
            return true;
        bool ok;
        if (perStatement > 1) {
            statement(group);
            auto next = std::make_unique<Pending>();
            next->shape = group;
            next->first = groupFirst;
            next->rows = groupRows;
            next->raw = std::move(groupValues);
            const Params *raw = &next->raw;
            const int n = groupRows, w = int(group.columns.size());
            next->bound = std::async(std::launch::async, [this, raw, n, w] { return bound(*raw, 0, n, w); });
            ok = writePending();
            pending = std::move(next);
        } else {
            ok = writePending() && chunk(group, groupFirst, groupRows, groupValues, identities);
        }
        groupValues.clear();
        groupRows = 0;
        return ok;
    };
    for (int r = 0; r < rows; ++r) {
        row.clear();
        values(r, row);
        if (!rowWidth(shape, r, row, width))
            return false;
        for (int c = 0; c < width; ++c)
            mask[size_t(c)] = !row[c].isValid() && hasDefault[size_t(c)];
        if (groupRows > 0 && (mask != groupMask || groupRows == perStatement) && !flush())
            return false;
        if (groupRows == 0) {
            groupMask = mask;
            groupFirst = r;
            if (shapeMask != mask) {
                shapeMask = mask;
                group.columns.clear();
                group.text.clear();
                for (int c = 0; c < width; ++c)
                    if (!mask[size_t(c)])
                        group.columns << shape.columns[c];
                perStatement = m_sqlca.dialect().bulkRows(int(group.columns.size()));
            }
        }
        if (perStatement == 1 && std::find(mask.begin(), mask.end(), true) == mask.end()) {
            // A statement a row with every column given: the row as it came.
            if (!writePending() || !chunk(group, r, 1, row, identities))
                return false;
            continue;
        }
        for (int c = 0; c < width; ++c) {
            if (mask[size_t(c)])
                continue;
            // A cell left to the default where the column has none: NULL.
            groupValues << (row[c].isValid() ? row[c] : QVariant(QMetaType(QMetaType::QString)));
        }
        ++groupRows;
    }
    return flush() && writePending();
}

const QString &Bulk::statement(Shape &shape)
{
    if (!shape.text.isEmpty())
        return shape.text;
    const Dialect &d = m_sqlca.dialect();
    switch (shape.kind) {
    case Kind::Insert:
        shape.text = d.bulkInsert(shape.table, shape.columns, shape.types, shape.identity);
        break;
    case Kind::Update:
        shape.text = d.bulkUpdate(shape.table, shape.set, shape.keys, shape.checks, shape.types);
        break;
    case Kind::Delete:
        shape.text = d.bulkDelete(shape.table, shape.keys, shape.checks, shape.types);
        break;
    }
    return shape.text;
}

Params Bulk::bound(const Params &raw, qsizetype from, int count, int width) const
{
    Params values;
    values.reserve(qsizetype(count) * width);
    // (SQLite's statement binds a value as read itself: as a plain text it
    // would lose its blanks.)
    for (qsizetype i = from; i < from + qsizetype(count) * width; ++i)
        values << (m_sqlite && isAsRead(raw[i]) ? raw[i] : m_sqlca.bindValue(raw[i]));
    return m_sqlca.dialect().bulkBind(values, count, width);
}

bool Bulk::chunk(Shape &shape, int first, int rows, const Params &raw, std::vector<QVariant> *identities,
                 const Params *prepared)
{
    const int width = int(shape.columns.size());
    auto bind = [&](qsizetype from, int count) {
        // On SQLite the statement puts each value into its form as it binds it.
        if (m_sqlite && from == 0 && qsizetype(count) * width == raw.size())
            return raw;
        return bound(raw, from, count, width);
    };
    auto conflict = [&] {
        m_conflict = true;
        m_sqlca.fail(QStringLiteral("-3"), conflictText());
    };
    const bool counted = shape.kind != Kind::Insert;
    const QString sql = statement(shape);
    const bool many = rows > 1;
    // A savepoint lets a failed statement be undone and its rows tried one
    // by one; without naming the statement's failure stands for the write.
    const bool guarded = many && m_naming;
    if (guarded && !m_sqlca.plain(QStringLiteral("SAVEPOINT ") + Savepoint))
        return false;
    const size_t identitiesBefore = identities ? identities->size() : 0;
    const qint64 touched = execute(sql, prepared ? *prepared : bind(0, rows), identities);
    if (touched >= 0 && (!counted || touched >= rows))
        return !guarded || m_sqlca.plain(QStringLiteral("RELEASE SAVEPOINT ") + Savepoint);
    if (!many) {
        m_failedRow = first;
        if (touched >= 0)
            conflict();
        return false;
    }
    if (!guarded) {
        m_unnamed = true;
        if (touched >= 0)
            conflict();
        return false;
    }

    // Which row: the statement is undone and its rows run one at a time.
    const QString code = m_sqlca.sqldbcode, text = m_sqlca.sqlerrtext;
    if (identities)
        identities->resize(identitiesBefore);
    if (!m_sqlca.plain(QStringLiteral("ROLLBACK TO SAVEPOINT ") + Savepoint))
        return false;
    for (int r = 0; r < rows; ++r) {
        const qint64 one = execute(sql, bind(qsizetype(r) * width, 1), nullptr);
        if (one < 0 || (counted && one == 0)) {
            m_failedRow = first + r;
            if (one < 0)
                m_sqlca.fail(m_sqlca.sqldbcode, m_sqlca.sqlerrtext);
            else
                conflict();
            return false;
        }
    }
    // No row fails on its own: the statement's failure stands.
    if (touched >= 0)
        conflict();
    else
        m_sqlca.fail(code, text);
    return false;
}

qint64 Bulk::execute(const QString &sql, const Params &values, std::vector<QVariant> *returned)
{
    if (!m_sqlca.usable())
        return -1;
    m_sqlca.boundWait();
    if (m_sqlite) {
        // Values that take another form to be bound (date-times, decimals)
        // are put into it here; texts are trimmed as they are bound.
        Params converted;
        if (std::any_of(values.begin(), values.end(), needsBindForm)) {
            converted.reserve(values.size());
            for (const QVariant &v : values)
                converted << m_sqlca.bindValue(v);
        }
        QString code, text;
        const qint64 touched =
            m_sqlite->run(sql, converted.isEmpty() ? values : converted, returned, &code, &text);
        if (touched < 0)
            m_sqlca.setError(code, text);
        return touched;
    }
    // A statement whose values are all texts (the arrays of the rows) goes
    // through the connection's libpq handle in one round trip, without a
    // named statement to prepare and drop again.
    if (m_copy && !returned && std::all_of(values.begin(), values.end(), [](const QVariant &v) {
            return v.typeId() == QMetaType::QString && !static_cast<const QString *>(v.constData())->isNull();
        })) {
        std::vector<QByteArray> texts;
        texts.reserve(size_t(values.size()));
        std::vector<const char *> pointers;
        pointers.reserve(size_t(values.size()));
        for (const QVariant &v : values) {
            texts.push_back(static_cast<const QString *>(v.constData())->toUtf8());
            pointers.push_back(texts.back().constData());
        }
        const qint64 touched = m_copy->execute(numbered(sql), pointers);
        if (touched < 0)
            m_sqlca.setError(m_copy->code, m_copy->text);
        return touched;
    }
    // The statement of the last call is kept: the chunks and rows of a write
    // share their text.
    if (!m_lastQuery || sql != m_lastText) {
        m_lastQuery.reset();
        m_lastText.clear();
        auto fresh = std::make_unique<QSqlQuery>(m_sqlca.database());
        fresh->setForwardOnly(m_sqlca.forwardOnly());
        if (!fresh->prepare(sql)) {
            m_sqlca.setError(fresh->lastError());
            return -1;
        }
        m_lastQuery = std::move(fresh);
        m_lastText = sql;
    }
    QSqlQuery *q = m_lastQuery.get();
    for (const QVariant &v : values)
        q->addBindValue(v);
    if (!q->exec()) {
        m_sqlca.setError(q->lastError());
        q->finish();
        return -1;
    }
    qint64 touched = q->numRowsAffected();
    if (returned) {
        if (q->isSelect()) {
            qint64 n = 0;
            while (q->next()) {
                returned->push_back(q->value(0));
                ++n;
            }
            touched = n;
        } else {
            const QVariant id = q->lastInsertId();
            if (id.isValid())
                returned->push_back(id);
        }
    }
    q->finish();
    return touched;
}

} // namespace db
