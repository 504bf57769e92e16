// The bulk path shared by both engines: the statement of each shape, chunks of rows, the row that failed named.
#include "platform/db/Bulk.h"
#include "platform/db/session/SessionProtocol.h"
#include "platform/db/dialect/PgSql.h"

#include "platform/db/pg/PgDriver.h"

#include "platform/db/BulkValues.h"
#include "platform/db/EngineHandles.h"
#include "platform/db/pg/PgCopy.h"
#include "platform/db/sqlite/SqliteStatement.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <future>

namespace db {

using bulk::needsBindForm;

namespace {
const QString Savepoint = QStringLiteral("ruvo_bulk");

bool isIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}
} // namespace

Bulk::Bulk(Sqlca &sqlca) : m_sqlca(sqlca)
{
    if (m_sqlca.engine() == Engine::Sqlite) {
        if (sqlite3 *handle = sqliteHandle(m_sqlca.database()))
            m_sqlite = std::make_unique<SqliteStatement>(handle);
    } else if (PGconn *conn = pgHandle(m_sqlca.database())) {
        m_copy = std::make_unique<PgCopy>(conn, pgDeferred(m_sqlca.database()));
    }
}

Bulk::~Bulk() = default;

QString Bulk::conflictText()
{
    return QStringLiteral("数据在读取后已被其他用户修改或删除，没有保存任何修改，请刷新后重新操作。");
}

bool Bulk::changedMeanwhile(const Sqlca &sqlca)
{
    return sqlca.sqlcode < 0 && sqlca.sqldbcode == QLatin1String("-3") && sqlca.sqlerrtext.startsWith(conflictText());
}

QString Bulk::skippedText()
{
    return QStringLiteral("数据库没有写入其中的一行（可能被其他程序的触发器或规则跳过），没有保存任何修改，请检查数据库后重新操作。");
}

bool Bulk::insert(const QString &table, const QStringList &columns, int rows, const RowValues &values,
                  const QString &identity, std::vector<QVariant> *identities)
{
    Shape shape{Kind::Insert, table, columns, {}, {}, {}, identity, {}, {}, false, {}, {}};
    return write(shape, rows, values, identity.isEmpty() ? nullptr : identities);
}

namespace {
// A row's cells as the QVariants a RowValues gives.
class ParamsRow final : public BulkRow {
public:
    explicit ParamsRow(Params &out) : m_out(out) {}
    void text(const QString &value) override { m_out << ValueCodec::bindText(value); }
    void integer(qint64 value) override { m_out << QVariant(qlonglong(value)); }
    void value(const QVariant &value) override { m_out << value; }

private:
    Params &m_out;
};
} // namespace

bool Bulk::insert(const QString &table, const QStringList &columns, int rows, const RowCells &cells,
                  const QString &identity, std::vector<QVariant> *identities)
{
    struct Using {
        const RowCells *&cells;
        ~Using() { cells = nullptr; }
    } in{m_cells};
    m_cells = &cells;
    return insert(
        table, columns, rows,
        [&cells](int row, Params &values) {
            ParamsRow out(values);
            cells(row, out);
        },
        identity, identities);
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
bool Bulk::loadTypes(Shape &shape)
{
    const QString sql = m_sqlca.sql().bulkColumnTypes();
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
                if (auto value = PgSql::constantDefault(r.text(3).trimmed()))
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
        if (m_copy && rows >= SessionProtocol(m_sqlca.engine()).copyRows(shape.kind == Kind::Insert)) {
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
bool Bulk::statements(Shape &shape, int rows, const RowValues &values, std::vector<QVariant> *identities)
{
    const int width = int(shape.columns.size());
    {
        if (shape.kind == Kind::Insert)
            return insertRows(shape, rows, values, identities);
        if (m_sqlite && rows >= SessionProtocol(m_sqlca.engine()).pipedRows())
            return pipedWrite(shape, rows, values, nullptr);
        const int perStatement = m_sqlca.sql().bulkRows(width);
        // The values of statement `first` (its first row), from the caller.
        auto collect = [&](int first, Params &raw) {
            const int n = std::min(perStatement, rows - first);
            raw.clear();
            raw.reserve(qsizetype(n) * width);
            for (int r = 0; r < n; ++r) {
                const qsizetype before = raw.size();
                values(first + r, raw);
                if (!rowWidth(shape, first + r, raw.size() - before, width))
                    return false;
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

bool Bulk::rowWidth(const Shape &shape, int r, qsizetype given, int width)
{
    if (given == width)
        return true;
    m_failedRow = r;
    m_sqlca.fail(QStringLiteral("-1"), QStringLiteral("批量写入 %1：一行有 %2 个值，应有 %3 个")
                                           .arg(shape.table)
                                           .arg(given)
                                           .arg(width));
    return false;
}
bool Bulk::readRow(const Shape &shape, int r, const RowValues &values, const std::vector<bool> &hasDefault,
                   Params &row, std::vector<bool> &mask)
{
    row.clear();
    values(r, row);
    const int width = int(shape.columns.size());
    if (!rowWidth(shape, r, row.size(), width))
        return false;
    for (int c = 0; c < width; ++c)
        mask[size_t(c)] = !row[c].isValid() && hasDefault[size_t(c)];
    return true;
}

bool Bulk::insertRows(const Shape &shape, int rows, const RowValues &values, std::vector<QVariant> *identities)
{
    if (m_sqlite && rows >= SessionProtocol(m_sqlca.engine()).pipedRows())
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
        if (!readRow(shape, r, values, hasDefault, row, mask))
            return false;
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
                perStatement = m_sqlca.sql().bulkRows(int(group.columns.size()));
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
    const SqlText &d = m_sqlca.sql();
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
    return m_sqlca.values().bulkBind(values, count, width);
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
    // Every row is counted: an update or delete that found fewer rows than
    // it was given met rows changed or deleted since they were read; an
    // insert that stored fewer had rows skipped underneath (a trigger).
    const bool insert = shape.kind == Kind::Insert;
    auto conflict = [&] {
        m_conflict = !insert;
        m_sqlca.fail(QStringLiteral("-3"), insert ? skippedText() : conflictText());
    };
    const bool counted = true;
    const QString sql = statement(shape);
    const bool many = rows > 1;
    // A savepoint lets a failed statement be undone and its rows tried one
    // by one; without naming the statement's failure stands for the write.
    const bool guarded = many && m_naming;
    if (guarded && !m_sqlca.later(QStringLiteral("SAVEPOINT ") + Savepoint))
        return false;
    const size_t identitiesBefore = identities ? identities->size() : 0;
    const qint64 touched = execute(sql, prepared ? *prepared : bind(0, rows), identities);
    if (touched >= 0 && (!counted || touched >= rows))
        return !guarded || m_sqlca.later(QStringLiteral("RELEASE SAVEPOINT ") + Savepoint);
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
    if (!m_sqlca.later(QStringLiteral("ROLLBACK TO SAVEPOINT ") + Savepoint))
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
            std::optional<QByteArray> sent;
            if (!pgParameterText(v, sent)) { // a text with NUL: refused as the driver refuses it
                m_sqlca.setError(QString::fromLatin1(PgNulRefusedState), pgNulRefusal(qsizetype(texts.size()) + 1));
                return -1;
            }
            texts.push_back(std::move(*sent));
            pointers.push_back(texts.back().constData());
        }
        const qint64 touched = m_copy->execute(PgSql::numberedPlaceholders(sql), pointers);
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
