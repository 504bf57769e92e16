// A large bulk write on SQLite, bound and stepped in batches, on a thread of its own unless the caller keeps it.
#include "platform/db/BulkValues.h"
#include "platform/db/sqlite/SqliteStatement.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include <QRegularExpression>

namespace db {

using bulk::needsBindForm;
using bulk::nullValue;
using bulk::stepThrough;

// A large write on SQLite in two halves: the caller's thread asks for the
// rows and puts their values into the form SQLite binds (texts as UTF-8,
// blobs copied), a batch at a time, while a thread of its own binds and
// steps the statements of the batch before. The caller's work on its rows
// then overlaps SQLite's work on the rows before them. The connection's
// handle is used by that thread alone until finish() returns; rows are
// written in their order, each by the statement named with it. Without the
// thread, the caller's thread writes each batch as it is sent.
// `identify`: each row's rowid is kept; `counted`: each row must touch a row
// of the table (an update or delete found by its key and values as read),
// or the write stops there as a conflict.
//
// A statement may come with a second one that inserts a group of its rows
// at once (SqlText::insertRows): consecutive rows of one batch for the same
// statement then go in groups, which spares SQLite most of its work a
// statement. A group's statement that fails is undone by SQLite as a whole
// (the tables it is used on resolve no conflict otherwise: insertsInGroups()),
// and its rows go again one at a time, which names the row; a failure that
// ends the transaction names the group's first row. A group's rows get
// consecutive rowids (they are left to the table, which inserts nothing
// else meanwhile: it has no triggers), the last one reported by SQLite.
class Bulk::SqlitePipe {
public:
    // Without `threaded` each batch is written on the caller's thread as it
    // is sent.
    SqlitePipe(sqlite3 *db, bool identify, bool counted, bool threaded)
        : m_db(db), m_identify(identify), m_counted(counted)
    {
        m_batch.reset();
        if (threaded)
            m_thread = std::thread([this] { run(); });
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

    // A statement for the rows that follow; its number. `group`, where not
    // empty, inserts `groupRows` rows of it at once.
    int statement(const QString &sql, const QString &group = {}, int groupRows = 0)
    {
        std::lock_guard lock(m_mutex);
        m_texts.push_back({sql, group, group.isEmpty() ? 0 : groupRows});
        return int(m_texts.size()) - 1;
    }
    // The next value of the row being put together, as Sqlca would bind it.
    void add(const QVariant &v) { m_batch.add(v); }
    // The same for a text as stored (a null one binds NULL), a NULL, a whole number.
    void text(QStringView s) { m_batch.text(s); }
    void null() { m_batch.null(); }
    void integer(qint64 v) { m_batch.integer(v); }
    // Ends the row `row` of the write, for statement `statement`.
    void endRow(int row, int statement)
    {
        m_batch.rows.push_back(row);
        m_batch.statements.push_back(statement);
        m_batch.ends.push_back(int(m_batch.cells.size()));
        if (m_batch.rows.size() >= RowsABatch)
            send();
    }
    // A row failed: no more rows are wanted.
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

    // The most rows of a group (RowsABatch is a multiple of it).
    static constexpr int GroupRows = 64;

private:
    static constexpr size_t RowsABatch = 512;
    static constexpr size_t InFlight = 3;

    struct Cell {
        enum Kind : char { Null, Text, Blob, Int, Real } kind = Null;
        int size = 0;       // of a text or blob
        qint64 value = 0;   // an integer, or where a text or blob starts in bytes
        double real = 0;
    };
    // The bytes of a batch's texts and blobs: grown without first filling
    // what the encoder then writes over.
    class Bytes {
    public:
        // Empty but for one byte: an empty text or blob points somewhere, or SQLite binds NULL.
        void reset()
        {
            m_size = 0;
            *room(1) = 0;
            m_size = 1;
        }
        size_t size() const { return m_size; }
        const char *data() const { return m_data.get(); }
        // Room for `n` more bytes; where they start.
        char *room(size_t n)
        {
            if (m_size + n > m_capacity) {
                const size_t capacity = std::max(m_size + n, m_capacity * 2);
                auto data = std::make_unique_for_overwrite<char[]>(capacity);
                if (m_size)
                    std::memcpy(data.get(), m_data.get(), m_size);
                m_data = std::move(data);
                m_capacity = capacity;
            }
            return m_data.get() + m_size;
        }
        void grow(size_t n) { m_size += n; }

    private:
        std::unique_ptr<char[]> m_data;
        size_t m_size = 0, m_capacity = 0;
    };
    struct Batch {
        std::vector<int> rows, statements, ends;
        std::vector<Cell> cells;
        Bytes bytes;
        QStringEncoder encoder{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
        void reset()
        {
            rows.clear();
            statements.clear();
            ends.clear();
            cells.clear();
            bytes.reset();
        }
        void null() { cells.push_back({}); }
        void integer(qint64 v) { cells.push_back({Cell::Int, 0, v, 0}); }
        void text(QStringView s)
        {
            const size_t at = bytes.size();
            char *start = bytes.room(size_t(s.size()) * 3);
            char *end = encoder.appendToBuffer(start, s);
            bytes.grow(size_t(end - start));
            cells.push_back({Cell::Text, int(end - start), qint64(at), 0});
        }
        // Bound as bindSqlite() binds it (date-times and decimals already in
        // the form Sqlca binds).
        void add(const QVariant &v)
        {
            if (nullValue(v)) {
                null();
                return;
            }
            if (isAsRead(v)) {
                text(asReadText(v));
                return;
            }
            switch (v.typeId()) {
            case QMetaType::QString: {
                text(ValueCodec::storedText(*static_cast<const QString *>(v.constData())));
                return;
            }
            case QMetaType::QByteArray: {
                const QByteArray &b = *static_cast<const QByteArray *>(v.constData());
                const size_t at = bytes.size();
                if (!b.isEmpty())
                    std::memcpy(bytes.room(size_t(b.size())), b.constData(), size_t(b.size()));
                bytes.grow(size_t(b.size()));
                cells.push_back({Cell::Blob, int(b.size()), qint64(at), 0});
                return;
            }
            case QMetaType::Int:
            case QMetaType::Bool:
                integer(v.toInt());
                return;
            case QMetaType::Double:
                cells.push_back({Cell::Real, 0, 0, v.toDouble()});
                return;
            case QMetaType::UInt:
            case QMetaType::LongLong:
                integer(v.toLongLong());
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
        if (!m_thread.joinable()) {
            if (!m_done && !write(m_batch))
                m_done = true, m_failed = true;
            m_batch.reset();
            return;
        }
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
        for (Prepared &p : m_prepared) {
            sqlite3_finalize(p.one);
            sqlite3_finalize(p.group);
        }
        m_prepared.clear();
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

    // Row `row` found nothing to write, or was skipped underneath: a conflict.
    bool conflict(int row)
    {
        m_outcome.ok = false;
        m_outcome.failedRow = row;
        m_outcome.conflict = true;
        return false;
    }

    struct Text {
        QString sql, group;
        int groupRows = 0;
    };
    // The other thread's: each statement as prepared (on first use).
    struct Prepared {
        bool loaded = false;
        Text text;
        sqlite3_stmt *one = nullptr, *group = nullptr;
        bool groupRefused = false; // the group's statement did not prepare: rows go one at a time
    };
    Prepared &prepared(int statement)
    {
        if (size_t(statement) >= m_prepared.size())
            m_prepared.resize(size_t(statement) + 1);
        Prepared &p = m_prepared[size_t(statement)];
        if (!p.loaded) {
            std::lock_guard lock(m_mutex);
            p.text = m_texts[size_t(statement)];
            p.loaded = true;
        }
        return p;
    }
    int prepare(const QString &sql, sqlite3_stmt *&stmt)
    {
        const int rc = sqlite3_prepare16_v2(m_db, sql.utf16(), int(sql.size() * sizeof(QChar)), &stmt, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            stmt = nullptr;
        }
        return rc;
    }
    // Binds cells from… to… of `b` to `stmt`; SQLITE_OK, or the error of
    // the cell that did not bind.
    static int bind(sqlite3_stmt *stmt, const Batch &b, int from, int to)
    {
        for (int i = from; i < to; ++i) {
            const Cell &c = b.cells[size_t(i)];
            int rc = SQLITE_OK;
            switch (c.kind) {
            case Cell::Null:
                rc = sqlite3_bind_null(stmt, i - from + 1);
                break;
            case Cell::Text:
                rc = sqlite3_bind_text(stmt, i - from + 1, b.bytes.data() + c.value, c.size, SQLITE_STATIC);
                break;
            case Cell::Blob:
                rc = sqlite3_bind_blob(stmt, i - from + 1, b.bytes.data() + c.value, c.size, SQLITE_STATIC);
                break;
            case Cell::Int:
                rc = sqlite3_bind_int64(stmt, i - from + 1, c.value);
                break;
            case Cell::Real:
                rc = sqlite3_bind_double(stmt, i - from + 1, c.real);
                break;
            }
            if (rc != SQLITE_OK)
                return rc;
        }
        return SQLITE_OK;
    }
    static int cellsBefore(const Batch &b, size_t k) { return k ? b.ends[k - 1] : 0; }

    bool write(const Batch &b)
    {
        const size_t rows = b.rows.size();
        for (size_t k = 0; k < rows;) {
            const int statement = b.statements[k];
            Prepared &p = prepared(statement);
            const size_t group = p.groupRefused ? 0 : size_t(p.text.groupRows);
            if (group > 1 && k + group <= rows &&
                std::all_of(b.statements.begin() + qsizetype(k) + 1, b.statements.begin() + qsizetype(k + group),
                            [statement](int s) { return s == statement; })) {
                if (!writeGroup(b, k, group, p))
                    return false;
                k += group;
                continue;
            }
            if (!writeRow(b, k, p))
                return false;
            ++k;
        }
        return true;
    }

    // Row k of the batch by the statement of one row.
    bool writeRow(const Batch &b, size_t k, Prepared &p)
    {
        const int row = b.rows[k], from = cellsBefore(b, k), to = b.ends[k];
        if (!p.one) {
            const int rc = prepare(p.text.sql, p.one);
            if (rc != SQLITE_OK)
                return fail(row, rc);
        }
        if (sqlite3_bind_parameter_count(p.one) != to - from) {
            m_outcome = {false, row, false, QStringLiteral("-1"), QStringLiteral("Parameter count mismatch"), {}};
            return false;
        }
        if (const int rc = bind(p.one, b, from, to); rc != SQLITE_OK)
            return fail(row, rc);
        const int rc = stepThrough(p.one);
        if (rc != SQLITE_DONE) {
            fail(row, rc);
            sqlite3_reset(p.one);
            return false;
        }
        sqlite3_reset(p.one);
        if (m_counted && sqlite3_changes(m_db) == 0)
            return conflict(row);
        if (m_identify) {
            const qint64 id = sqlite3_last_insert_rowid(m_db);
            if (id != 0)
                m_outcome.ids.push_back(id);
        }
        return true;
    }

    // Rows k… (`count` of them) of the batch by the statement of a group.
    bool writeGroup(const Batch &b, size_t k, size_t count, Prepared &p)
    {
        const auto oneByOne = [&] {
            for (size_t j = k; j < k + count; ++j)
                if (!writeRow(b, j, p))
                    return false;
            return true;
        };
        const int row = b.rows[k], from = cellsBefore(b, k), to = b.ends[k + count - 1];
        if (!p.group && prepare(p.text.group, p.group) != SQLITE_OK) {
            p.groupRefused = true;
            return oneByOne();
        }
        // (A row of the wrong width, or a cell that does not bind, is named
        // one row at a time.)
        if (sqlite3_bind_parameter_count(p.group) != to - from || bind(p.group, b, from, to) != SQLITE_OK)
            return oneByOne();
        const sqlite3_int64 before = sqlite3_total_changes64(m_db);
        const int rc = stepThrough(p.group);
        if (rc != SQLITE_DONE) {
            if (sqlite3_get_autocommit(m_db)) { // the transaction ended with it
                fail(row, rc);
                sqlite3_reset(p.group);
                return false;
            }
            sqlite3_reset(p.group);
            return oneByOne();
        }
        sqlite3_reset(p.group);
        // Every row stored, and nothing else written (as the table has no
        // triggers): else a row was skipped underneath.
        if (sqlite3_changes64(m_db) != sqlite3_int64(count) ||
            sqlite3_total_changes64(m_db) - before != sqlite3_int64(count))
            return conflict(row);
        if (m_identify) {
            const qint64 last = sqlite3_last_insert_rowid(m_db);
            if (last != 0)
                for (size_t j = 0; j < count; ++j)
                    m_outcome.ids.push_back(last - qint64(count - 1 - j));
        }
        return true;
    }

    sqlite3 *const m_db;
    const bool m_identify, m_counted;
    Batch m_batch; // being put together on the caller's thread
    std::vector<Prepared> m_prepared; // the writing side's (the thread, where there is one)
    Outcome m_outcome; // read once the thread has ended
    std::atomic<bool> m_failed{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Text> m_texts;
    std::deque<Batch> m_queue;
    std::vector<Batch> m_free;
    bool m_closed = false; // no more batches come
    bool m_done = false;   // the writing stopped at a failure
    std::thread m_thread;  // the writing thread, where there is one
};

// A row's cells put straight into the pipe: a cell left to its column's
// default is marked in the mask where the column has one (else NULL), and
// date-times and decimals take the form Sqlca binds.
class Bulk::PipeRow final : public BulkRow {
public:
    PipeRow(SqlitePipe &pipe, const Sqlca &sqlca, const std::vector<bool> &hasDefault, std::vector<bool> &mask)
        : m_pipe(pipe), m_sqlca(sqlca), m_hasDefault(hasDefault), m_mask(mask)
    {
    }
    void start()
    {
        m_cells = 0;
        std::fill(m_mask.begin(), m_mask.end(), false);
    }
    int cells() const { return m_cells; }

    void text(const QString &value) override
    {
        if (given()) {
            if (value.isNull())
                m_pipe.null();
            else
                m_pipe.text(ValueCodec::storedText(value));
        }
    }
    void integer(qint64 value) override
    {
        if (given())
            m_pipe.integer(value);
    }
    void value(const QVariant &v) override
    {
        const int c = m_cells;
        if (!given())
            return;
        if (v.isValid())
            m_pipe.add(needsBindForm(v) ? m_sqlca.bindValue(v) : v);
        else if (m_hasDefault[size_t(c)])
            m_mask[size_t(c)] = true;
        else
            m_pipe.null();
    }

private:
    // Counts the cell; whether it lies within the row (a row of the wrong
    // width fails when it ends).
    bool given() { return m_cells++ < int(m_mask.size()); }

    SqlitePipe &m_pipe;
    const Sqlca &m_sqlca;
    const std::vector<bool> &m_hasDefault;
    std::vector<bool> &m_mask;
    int m_cells = 0;
};

namespace {

// A statement on the handle read to its end, row by row.
template <typename Row>
bool readEach(sqlite3 *db, const char *sql, const QString &table, Row &&row)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        row(stmt);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

QString columnText(sqlite3_stmt *stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

// Whether an insert of `rows` rows into `columns` of `table` may go in
// groups of rows a statement, each row counted and (with `identities`) its
// rowid known: the table is a plain one with no triggers (nothing else is
// written by the statement, no row is skipped) and no conflict resolution
// of its own (a failed statement is undone as a whole, as ABORT does); with
// identities the rowids are left to the table (no column of the primary key
// or the rowid given) and have room to grow, so that the rows of a group get
// consecutive ones. Read under the unit's write lock: it holds for the write.
bool insertsInGroups(sqlite3 *db, const QString &table, const QStringList &columns, int rows, bool identities)
{
    bool plain = false;
    const bool read = readEach(
        db,
        "SELECT sql, (SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE) + "
        "(SELECT count(*) FROM sqlite_temp_master WHERE tbl_name = ?1 COLLATE NOCASE) "
        "FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
        table, [&](sqlite3_stmt *stmt) {
            static const QRegularExpression resolves(QStringLiteral("\\bON\\s+CONFLICT\\b|^\\s*CREATE\\s+VIRTUAL\\b"),
                                                     QRegularExpression::CaseInsensitiveOption);
            static const QRegularExpression withoutRowid(QStringLiteral("\\bWITHOUT\\s+ROWID\\b"),
                                                         QRegularExpression::CaseInsensitiveOption);
            const QString sql = columnText(stmt, 0);
            plain = sqlite3_column_int64(stmt, 1) == 0 && !sql.contains(resolves) &&
                    !(identities && sql.contains(withoutRowid));
        });
    if (!read || !plain)
        return false;
    if (!identities)
        return true;
    static const QStringList rowidNames{QStringLiteral("rowid"), QStringLiteral("oid"), QStringLiteral("_rowid_")};
    bool left = true;
    const bool keys = readEach(db, "SELECT name, pk FROM pragma_table_info(?1)", table, [&](sqlite3_stmt *stmt) {
        const QString name = columnText(stmt, 0);
        if (rowidNames.contains(name, Qt::CaseInsensitive) ||
            (sqlite3_column_int(stmt, 1) > 0 && columns.contains(name, Qt::CaseInsensitive)))
            left = false;
    });
    for (const QString &c : columns)
        left = left && !rowidNames.contains(c, Qt::CaseInsensitive);
    if (!keys || !left)
        return false;
    bool room = false;
    const QByteArray top = QStringLiteral("SELECT coalesce(max(rowid), 0) FROM %1").arg(table).toUtf8();
    return readEach(db, top.constData(), table,
                    [&](sqlite3_stmt *stmt) {
                        room = sqlite3_column_int64(stmt, 0) < std::numeric_limits<qint64>::max() - qint64(rows);
                    }) &&
           room;
}

} // namespace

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
    // Every row must touch a row: an insert skipped underneath (a trigger's
    // RAISE(IGNORE)) stops the write as a changed row does.
    sqlite3 *const db = m_sqlite->handle();
    const bool groups = insert && insertsInGroups(db, shape.table, shape.columns, rows, identities != nullptr);
    const int variables = sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    SqlitePipe pipe(db, identities != nullptr, true, m_overlap);
    PipeRow out(pipe, m_sqlca, hasDefault, mask);
    // The caller's values, where it gave them as QVariants.
    Params row;
    const RowCells fromValues = [&](int r, BulkRow &cells) {
        row.clear();
        values(r, row);
        for (const QVariant &v : std::as_const(row))
            cells.value(v);
    };
    const RowCells &cells = m_cells ? *m_cells : fromValues;
    for (int r = 0; r < rows && !pipe.failed(); ++r) {
        out.start();
        cells(r, out);
        if (!rowWidth(shape, r, out.cells(), width))
            return false;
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
                // Rows of a group: a number that divides a batch.
                const int w = int(group.columns.size());
                int groupRows = groups && w > 0 ? SqlitePipe::GroupRows : 0;
                while (groupRows > 1 && groupRows * w > variables)
                    groupRows /= 2;
                const QString groupSql =
                    groupRows > 1 ? m_sqlca.sql().insertRows(group.table, group.columns, groupRows) : QString();
                found = statements.emplace(mask, pipe.statement(statement(group), groupSql, groupRows)).first;
            }
            current = found->second;
        }
        pipe.endRow(r, current);
    }
    const SqlitePipe::Outcome outcome = pipe.finish();
    if (!outcome.ok) {
        m_failedRow = outcome.failedRow;
        if (outcome.conflict) {
            m_conflict = !insert;
            m_sqlca.fail(QStringLiteral("-3"), insert ? skippedText() : conflictText());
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

} // namespace db
