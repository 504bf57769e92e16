// Saving: the INSERT, UPDATE and DELETE statements of the grid's changes, with
// bound values, run as one unit inside the caller's transaction. Each
// statement is made just before it runs, so a large save holds one
// statement's values at a time; INSERTs that fill the same columns share one
// statement text.
#include "platform/grid/Grid.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSqlQuery>
#include <string>
#include <unordered_map>

namespace dw {

class GridUpdate {
public:
    explicit GridUpdate(Grid &grid)
        : g(grid), dialect(grid.sqlca().dialect()), returnsIdentity(!dialect.insertReturning(QStringLiteral("x")).isEmpty())
    {
    }
    int run(bool resetFlags);

private:
    struct Statement {
        QString sql;
        db::Params params;
        int id = -1;
        bool insert = false;
        int identity = -1;      // column read back
        bool returning = false; // as a row of the INSERT; else as the last insert id
    };

    QVariant bind(int column, const Value &v) const;
    void where(int id, const std::vector<int> &columns, QStringList &parts, db::Params &params) const;
    std::vector<int> whereColumns(int id, bool forDelete) const;
    bool modified(int id, int column) const;
    // Each fills `st` for one row; false when the row needs no statement.
    bool makeInsert(int id, Statement &st);
    bool makeUpdate(int id, Statement &st);
    void makeDelete(int id, Statement &st);
    // Runs one statement; false when it failed or touched no row.
    bool execute(const Statement &st);

    Grid &g;
    const db::Dialect &dialect;
    const bool returnsIdentity; // an INSERT returns its identity as a row
    // INSERT texts by the columns they fill ('1' per filled column).
    std::unordered_map<std::string, QString> insertTexts;
    std::vector<std::pair<int, QVariant>> identities; // storage row, value read back
};

namespace {
bool identifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}
} // namespace

QVariant GridUpdate::bind(int column, const Value &v) const
{
    const ColumnDef &c = g.m_def.columns[size_t(column)];
    switch (c.type) {
    case ColumnType::String:
        return v.isNull() ? QVariant(QMetaType(QMetaType::QString)) : db::Dialect::bindText(v.toString());
    case ColumnType::Long:
        return v.isNull() ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(qlonglong(v.toInteger()));
    case ColumnType::Decimal:
        if (c.places == 0)
            return v.isNull() ? QVariant(QMetaType(QMetaType::LongLong))
                              : QVariant(qlonglong(v.toDecimal().rounded(0).raw() / db::Decimal::One));
        return dialect.bindDecimal(v.isNull() ? std::nullopt : std::optional<db::Decimal>(v.toDecimal()));
    case ColumnType::Real:
        return v.isNull() ? QVariant(QMetaType(QMetaType::Double)) : QVariant(v.toReal());
    case ColumnType::Date:
        return dialect.bindDate(v.toDate());
    case ColumnType::DateTime:
        return dialect.bindDateTime(v.toDateTime());
    }
    return {};
}

bool GridUpdate::modified(int id, int column) const
{
    auto it = g.m_changes.find(id);
    return it != g.m_changes.end() && it->second.modified[size_t(column)];
}

std::vector<int> GridUpdate::whereColumns(int id, bool forDelete) const
{
    std::vector<int> out;
    const auto &cols = g.m_def.columns;
    for (size_t c = 0; c < cols.size(); ++c)
        if (cols[c].isKey)
            out.push_back(int(c));
    for (size_t c = 0; c < cols.size(); ++c) {
        if (cols[c].isKey || !cols[c].isUpdatable)
            continue;
        switch (g.m_def.update.where) {
        case WhereMode::Key:
            break;
        case WhereMode::KeyAndUpdatable:
            out.push_back(int(c));
            break;
        case WhereMode::KeyAndModified:
            if (!forDelete && modified(id, int(c)))
                out.push_back(int(c));
            break;
        }
    }
    return out;
}

void GridUpdate::where(int id, const std::vector<int> &columns, QStringList &parts, db::Params &params) const
{
    for (int c : columns) {
        const QString name = g.m_def.columns[size_t(c)].updateName();
        auto it = g.m_changes.find(id);
        const Value original = it != g.m_changes.end() && it->second.modified[size_t(c)]
                                   ? it->second.original[size_t(c)]
                                   : g.m_store.get(id, c);
        if (original.isNull()) {
            parts << name + QStringLiteral(" IS NULL");
        } else {
            parts << name + QStringLiteral("=?");
            params << bind(c, original);
        }
    }
}

bool GridUpdate::makeInsert(int id, Statement &st)
{
    st.id = id;
    st.insert = true;
    st.identity = -1;
    st.params.clear();
    const auto &cols = g.m_def.columns;
    std::string filled(cols.size(), '0');
    for (size_t c = 0; c < cols.size(); ++c) {
        if (cols[c].isIdentity) {
            st.identity = int(c);
            continue;
        }
        if (!cols[c].isUpdatable && !cols[c].isKey)
            continue;
        const Value v = g.m_store.get(id, int(c));
        if (v.isNull())
            continue; // the database's default applies
        filled[c] = '1';
        st.params << bind(int(c), v);
    }
    QString &text = insertTexts[filled];
    if (text.isEmpty()) {
        QStringList names, marks;
        for (size_t c = 0; c < cols.size(); ++c) {
            if (filled[c] == '1') {
                names << cols[c].updateName();
                marks << QStringLiteral("?");
            }
        }
        text = QStringLiteral("INSERT INTO ") + g.m_def.update.table;
        text += names.isEmpty() ? QStringLiteral(" DEFAULT VALUES")
                                : QStringLiteral(" (%1) VALUES (%2)").arg(names.join(u','), marks.join(u','));
        if (st.identity >= 0)
            text += dialect.insertReturning(cols[size_t(st.identity)].updateName());
    }
    st.sql = text;
    st.returning = st.identity >= 0 && returnsIdentity;
    return true;
}

bool GridUpdate::makeUpdate(int id, Statement &st)
{
    st.id = id;
    st.insert = false;
    st.identity = -1;
    st.returning = false;
    st.params.clear();
    QStringList sets;
    const auto &cols = g.m_def.columns;
    for (size_t c = 0; c < cols.size(); ++c) {
        if (!cols[c].isUpdatable || cols[c].isIdentity || !modified(id, int(c)))
            continue;
        sets << cols[c].updateName() + QStringLiteral("=?");
        st.params << bind(int(c), g.m_store.get(id, int(c)));
    }
    if (sets.isEmpty())
        return false; // only columns that are not saved changed
    QStringList conditions;
    where(id, whereColumns(id, false), conditions, st.params);
    st.sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                 .arg(g.m_def.update.table, sets.join(u','), conditions.join(QStringLiteral(" AND ")));
    return true;
}

void GridUpdate::makeDelete(int id, Statement &st)
{
    st.id = id;
    st.insert = false;
    st.identity = -1;
    st.returning = false;
    st.params.clear();
    QStringList conditions;
    where(id, whereColumns(id, true), conditions, st.params);
    st.sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(g.m_def.update.table, conditions.join(QStringLiteral(" AND ")));
}

bool GridUpdate::execute(const Statement &st)
{
    db::Sqlca &s = g.sqlca();
    db::Rows r = s.exec(st.sql, st.params);
    if (!r.ok())
        return false;
    if (st.insert) {
        if (st.identity >= 0 && st.returning) {
            if (r.next())
                identities.emplace_back(st.id, r.value(0));
            if (r.query())
                r.query()->finish();
        } else if (st.identity >= 0 && r.query()) {
            const QVariant value = r.query()->lastInsertId();
            if (value.isValid())
                identities.emplace_back(st.id, value);
        }
        return true;
    }
    if (s.sqlcode == 100) {
        // The row is not as it was read: another user changed or deleted it.
        s.sqlcode = -1;
        s.sqldbcode = QStringLiteral("-3");
        s.sqlerrtext = QStringLiteral("数据在读取后已被修改或删除，没有保存任何修改，请刷新后重新操作。");
        return false;
    }
    return true;
}

int GridUpdate::run(bool resetFlags)
{
    const GridDef &def = g.m_def;
    bool anyChange = !g.m_deleted.empty();
    bool anyUpdate = false;
    for (const auto *buffer : {&g.m_primary, &g.m_filtered}) {
        for (int id : *buffer) {
            const RowStatus st = g.m_status[size_t(id)];
            if (st == RowStatus::DataModified || st == RowStatus::NewModified)
                anyChange = true;
            if (st == RowStatus::DataModified)
                anyUpdate = true;
        }
    }
    if (!anyChange) {
        if (resetFlags)
            g.resetUpdate();
        return 1;
    }
    db::Sqlca &s = g.sqlca();
    auto fail = [&](const QString &text) {
        s.sqlcode = -1;
        s.sqldbcode = QStringLiteral("-1");
        s.sqlerrtext = text;
        if (!g.dbError || !g.dbError(s))
            s.showError();
        return -1;
    };
    if (def.update.table.isEmpty() || !identifier(def.update.table))
        return fail(QStringLiteral("%1 没有可以保存的数据表").arg(def.name));
    bool hasKey = false;
    for (const auto &c : def.columns) {
        if (!identifier(c.updateName()))
            return fail(QStringLiteral("%1 的列名不正确：%2").arg(def.name, c.updateName()));
        hasKey = hasKey || c.isKey;
    }
    if (!hasKey && !g.m_deleted.empty())
        return fail(QStringLiteral("%1 没有关键列，不能删除").arg(def.name));
    if (!hasKey && anyUpdate)
        return fail(QStringLiteral("%1 没有关键列，不能修改").arg(def.name));

    // Deletions first, then the rows in view and the filtered rows in order.
    const bool ok = s.atomic([&] {
        Statement st;
        for (int id : g.m_deleted) {
            makeDelete(id, st);
            if (!execute(st))
                return false;
        }
        for (const auto *buffer : {&g.m_primary, &g.m_filtered}) {
            for (int id : *buffer) {
                const RowStatus status = g.m_status[size_t(id)];
                const bool made = status == RowStatus::NewModified   ? makeInsert(id, st)
                                  : status == RowStatus::DataModified ? makeUpdate(id, st)
                                                                      : false;
                if (made && !execute(st))
                    return false;
            }
        }
        return true;
    });
    if (!ok) {
        identities.clear();
        if (!g.dbError || !g.dbError(s))
            s.showError();
        return -1;
    }
    for (const auto &[id, value] : identities) {
        for (size_t c = 0; c < def.columns.size(); ++c) {
            if (!def.columns[c].isIdentity)
                continue;
            if (auto v = g.coerce(int(c), Value::fromVariant(value))) {
                g.m_store.set(id, int(c), *v);
                if (const int at = g.positionOf(id); at >= 0)
                    emit g.itemSet(at + 1, int(c));
            }
        }
    }
    if (resetFlags)
        g.resetUpdate();
    else
        g.touch();
    return 1;
}

int Grid::update(bool accept, bool resetFlags)
{
    if (accept && acceptText() != 1)
        return -1;
    return GridUpdate(*this).run(resetFlags);
}

} // namespace dw
