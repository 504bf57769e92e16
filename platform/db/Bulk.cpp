#include "platform/db/Bulk.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace db {

namespace {
const QString Savepoint = QStringLiteral("ruvo_bulk");

bool isIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}
} // namespace

Bulk::Bulk(Sqlca &sqlca) : m_sqlca(sqlca) {}

Bulk::~Bulk() = default;

QString Bulk::conflictText()
{
    return QStringLiteral("数据在读取后已被修改或删除，没有保存任何修改，请刷新后重新操作。");
}

bool Bulk::insert(const QString &table, const QStringList &columns, int rows, const RowValues &values,
                  const QString &identity, std::vector<QVariant> *identities)
{
    Shape shape{Kind::Insert, table, columns, {}, {}, {}, identity, {}, {}, false, {}};
    return write(shape, rows, values, identity.isEmpty() ? nullptr : identities);
}

bool Bulk::update(const QString &table, const QStringList &set, const QStringList &keys, const QStringList &checks,
                  int rows, const RowValues &values)
{
    Shape shape{Kind::Update, table, set + keys + checks, set, keys, checks, {}, {}, {}, false, {}};
    return write(shape, rows, values, nullptr);
}

bool Bulk::remove(const QString &table, const QStringList &keys, const QStringList &checks, int rows,
                  const RowValues &values)
{
    Shape shape{Kind::Delete, table, keys + checks, {}, keys, checks, {}, {}, {}, false, {}};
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
    const QString sql = m_sqlca.dialect().bulkColumnTypes();
    if (sql.isEmpty())
        return true;
    Rows r = m_sqlca.exec(sql, {shape.table});
    if (!r.ok())
        return false;
    // Type names come from the catalogue; only plain ones are written into the statement.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9 _]*$"));
    while (r.next()) {
        const QString name = r.text(0), type = r.text(1);
        if (plain.match(type).hasMatch())
            shape.types.insert(name, type);
        if (r.value(2).toBool())
            shape.defaults.insert(name);
    }
    shape.known = true;
    return true;
}

bool Bulk::write(const Shape &given, int rows, const RowValues &values, std::vector<QVariant> *identities)
{
    m_failedRow = -1;
    m_conflict = false;
    if (identities)
        identities->clear();
    Shape shape = given;
    if (!checkNames(shape))
        return false;
    if (rows <= 0) {
        m_sqlca.setOk(0, false);
        return true;
    }
    const int width = int(shape.columns.size());
    if (identities)
        identities->reserve(size_t(rows));
    auto wrongWidth = [&](int row, qsizetype got) {
        m_failedRow = row;
        m_sqlca.fail(QStringLiteral("-1"),
                     QStringLiteral("批量写入 %1：一行有 %2 个值，应有 %3 个").arg(shape.table).arg(got).arg(width));
        return false;
    };
    const bool ok = m_sqlca.atomic([&] {
        if (!loadTypes(shape))
            return false;
        if (shape.kind == Kind::Insert)
            return insertRows(shape, rows, values, identities);
        const int perStatement = m_sqlca.dialect().bulkRows(width);
        Params raw;
        for (int first = 0; first < rows; first += perStatement) {
            const int n = std::min(perStatement, rows - first);
            raw.clear();
            raw.reserve(qsizetype(n) * width);
            for (int r = 0; r < n; ++r) {
                const qsizetype before = raw.size();
                values(first + r, raw);
                if (raw.size() - before != width)
                    return wrongWidth(first + r, raw.size() - before);
            }
            if (!chunk(shape, first, n, raw, nullptr))
                return false;
        }
        return true;
    });
    if (!ok) {
        if (identities)
            identities->clear();
        return false;
    }
    m_sqlca.setOk(rows, false);
    return true;
}

bool Bulk::insertRows(const Shape &shape, int rows, const RowValues &values, std::vector<QVariant> *identities)
{
    // Consecutive rows that leave the same columns to their defaults go
    // together; a cell of a column without a default is NULL.
    const int width = int(shape.columns.size());
    std::vector<bool> hasDefault(static_cast<size_t>(width));
    for (int c = 0; c < width; ++c)
        hasDefault[size_t(c)] = !shape.known || shape.defaults.contains(shape.columns[c]);
    Shape group = shape;
    std::vector<bool> groupMask, mask(static_cast<size_t>(width));
    Params row, groupValues;
    int groupFirst = 0, groupRows = 0, perStatement = 1;
    auto flush = [&] {
        if (groupRows == 0)
            return true;
        const bool ok = chunk(group, groupFirst, groupRows, groupValues, identities);
        groupValues.clear();
        groupRows = 0;
        return ok;
    };
    for (int r = 0; r < rows; ++r) {
        row.clear();
        values(r, row);
        if (row.size() != width) {
            m_failedRow = r;
            m_sqlca.fail(QStringLiteral("-1"), QStringLiteral("批量写入 %1：一行有 %2 个值，应有 %3 个")
                                                   .arg(shape.table)
                                                   .arg(row.size())
                                                   .arg(width));
            return false;
        }
        for (int c = 0; c < width; ++c)
            mask[size_t(c)] = !row[c].isValid() && hasDefault[size_t(c)];
        if (groupRows > 0 && (mask != groupMask || groupRows == perStatement) && !flush())
            return false;
        if (groupRows == 0) {
            groupMask = mask;
            groupFirst = r;
            group.columns.clear();
            group.text.clear();
            for (int c = 0; c < width; ++c)
                if (!mask[size_t(c)])
                    group.columns << shape.columns[c];
            perStatement = m_sqlca.dialect().bulkRows(int(group.columns.size()));
        }
        for (int c = 0; c < width; ++c) {
            if (mask[size_t(c)])
                continue;
            // A cell left to the default where the column has none: NULL.
            groupValues << (row[c].isValid() ? row[c] : QVariant(QMetaType(QMetaType::QString)));
        }
        ++groupRows;
    }
    return flush();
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

bool Bulk::chunk(Shape &shape, int first, int rows, const Params &raw, std::vector<QVariant> *identities)
{
    const Dialect &d = m_sqlca.dialect();
    const int width = int(shape.columns.size());
    auto bind = [&](qsizetype from, int count) {
        Params bound;
        bound.reserve(qsizetype(count) * width);
        for (qsizetype i = from; i < from + qsizetype(count) * width; ++i)
            bound << m_sqlca.bindValue(raw[i]);
        return d.bulkBind(bound, count, width);
    };
    auto conflict = [&] {
        m_conflict = true;
        m_sqlca.fail(QStringLiteral("-3"), conflictText());
    };
    const bool counted = shape.kind != Kind::Insert;
    const QString sql = statement(shape);
    const bool many = rows > 1;
    if (many && !m_sqlca.plain(QStringLiteral("SAVEPOINT ") + Savepoint))
        return false;
    const size_t identitiesBefore = identities ? identities->size() : 0;
    const qint64 touched = execute(sql, bind(0, rows), identities);
    if (touched >= 0 && (!counted || touched >= rows))
        return !many || m_sqlca.plain(QStringLiteral("RELEASE SAVEPOINT ") + Savepoint);
    if (!many) {
        m_failedRow = first;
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
