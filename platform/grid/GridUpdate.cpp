// Saving: the grid's deletions, changes and new rows written through the
// database layer's bulk path (db::Bulk), as one group of the caller's unit
// (Transaction::allOrNone). Rows of one shape (the same columns set and
// compared) share statements; a failing row is named in the error text by
// its row number. The refusal or error is kept for the caller to show once
// its unit has ended (Grid::kept()), never shown while the unit holds its
// locks.
//
// On PostgreSQL a save that sends its whole unit as one batch (lock, guards,
// rows and COMMIT together, db::UnitBatch) takes the changed rows as
// statements queued among its own (Grid::queueUpdate): the same shapes,
// values and matching, one set-based UPDATE a shape that fails unless it
// finds every row it holds.
#include "platform/grid/Grid.h"

#include "platform/db/Bulk.h"
#include "platform/db/DuplicateKey.h"
#include "platform/db/UnitBatch.h"
#include "platform/db/Transaction.h"

#include <algorithm>
#include <map>

namespace dw {

class GridUpdate {
public:
    explicit GridUpdate(Grid &grid) : g(grid), sqlText(grid.sqlca().sql()), codec(grid.sqlca().values()) {}
    int run(db::Transaction &tx, bool resetFlags);
    bool queue(std::vector<db::AheadStatement> &out);

private:
    // The changed rows (shown and filtered) by the columns they set and the
    // columns their WHERE compares.
    using Shapes = std::map<Grid::UpdateShape, std::vector<int>>;
    Shapes updateShapes() const;
    // Appends the value of column `column` of row `id` to a PostgreSQL array
    // literal: as stored (`asRead`: as read, for a key or a check); false
    // for a type queueUpdate does not carry.
    // `change`: the row's changes (changeOf(id)).
    bool appendElement(QString &array, int id, const Grid::Change *change, int column, bool asRead) const;
    QVariant bind(int column, const Value &v) const;
    // The changes of row `id`, null when it has none; found once for the
    // many cells of a row read below.
    const Grid::Change *changeOf(int id) const;
    static bool modified(const Grid::Change *change, int column);
    // The value a row had when read (or last saved).
    Value original(int id, const Grid::Change *change, int column) const;
    Value original(int id, int column) const { return original(id, changeOf(id), column); }
    // The non-key columns the WHERE of the row compares with their values as read.
    std::vector<int> checkColumns(int id, bool forDelete) const { return checkColumns(changeOf(id), forDelete); }
    std::vector<int> checkColumns(const Grid::Change *change, bool forDelete) const
    {
        std::vector<int> out;
        checkColumns(change, forDelete, out);
        return out;
    }
    void checkColumns(const Grid::Change *change, bool forDelete, std::vector<int> &out) const;
    QStringList names(const std::vector<int> &columns) const;
    // The values of the keys and then of `checks`, as read.
    void whereValues(int id, const std::vector<int> &checks, db::Params &out) const;
    bool deletes(db::Bulk &bulk);
    bool updates(db::Bulk &bulk);
    bool inserts(db::Bulk &bulk);
    // The failed row of the last bulk call among `ids`.
    bool failed(const db::Bulk &bulk, const std::vector<int> &ids);
    QString rowName(int id) const;
    // The row's values in the key the failed save found taken, by their
    // headers ("考点代码 430102003"); empty when they cannot be told.
    QString takenKey(int id) const;

    Grid &g;
    const db::SqlText &sqlText;
    const db::ValueCodec &codec;
    std::vector<int> keys;
    std::vector<int> inserted;                 // storage rows of the inserts, in order
    std::vector<QVariant> identities;          // their identity values
    int failedId = -1;
};

namespace {
// A plain SQL name: a letter or '_', then letters, digits and '_', nothing else.
bool identifier(const QString &name)
{
    const auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; };
    if (name.isEmpty() || !letter(name.front().unicode()))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [&](QChar c) { return letter(c.unicode()) || (c >= u'0' && c <= u'9'); });
}
} // namespace

QVariant GridUpdate::bind(int column, const Value &v) const
{
    const ColumnDef &c = g.m_def.columns[size_t(column)];
    switch (c.type) {
    case ColumnType::String:
        return v.isNull() ? QVariant(QMetaType(QMetaType::QString)) : db::ValueCodec::bindText(v.toString());
    case ColumnType::Long:
        return v.isNull() ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(qlonglong(v.toInteger()));
    case ColumnType::Decimal:
        if (c.places == 0)
            return v.isNull() ? QVariant(QMetaType(QMetaType::LongLong))
                              : QVariant(qlonglong(v.toDecimal().rounded(0).raw() / db::Decimal::One));
        return codec.bindDecimal(v.isNull() ? std::nullopt : std::optional<db::Decimal>(v.toDecimal()));
    case ColumnType::Real:
        return v.isNull() ? QVariant(QMetaType(QMetaType::Double)) : QVariant(v.toReal());
    case ColumnType::Date:
        return codec.bindDate(v.toDate());
    case ColumnType::DateTime:
        return codec.bindDateTime(v.toDateTime());
    }
    return {};
}

const Grid::Change *GridUpdate::changeOf(int id) const
{
    const auto it = g.m_changes.find(id);
    return it == g.m_changes.end() ? nullptr : &it->second;
}

bool GridUpdate::modified(const Grid::Change *change, int column)
{
    return change && change->modified[size_t(column)];
}

Value GridUpdate::original(int id, const Grid::Change *change, int column) const
{
    if (change && change->modified[size_t(column)] && !change->original.empty())
        return change->original[size_t(column)];
    return g.m_store.get(id, column);
}

void GridUpdate::checkColumns(const Grid::Change *change, bool forDelete, std::vector<int> &out) const
{
    out.clear();
    const auto &cols = g.m_def.columns;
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
            if (!forDelete && modified(change, int(c)))
                out.push_back(int(c));
            break;
        }
    }
}

void GridUpdate::whereValues(int id, const std::vector<int> &checks, db::Params &out) const
{
    // Texts exactly as read: a stored text that ends in blanks matches only
    // with them; numbers the cell does not give back as stored, as stored.
    auto asRead = [&](int c) {
        if (const auto it = g.m_asStored.find(Grid::asStoredKey(id, c)); it != g.m_asStored.end())
            return db::asRead(it->second);
        const Value v = original(id, c);
        if (g.m_def.columns[size_t(c)].type == ColumnType::String && !v.isNull())
            return db::asRead(v.toString());
        return bind(c, v);
    };
    for (int c : keys)
        out << asRead(c);
    for (int c : checks)
        out << asRead(c);
}

QStringList GridUpdate::names(const std::vector<int> &columns) const
{
    QStringList out;
    for (int c : columns)
        out << g.m_def.columns[size_t(c)].updateName();
    return out;
}

bool GridUpdate::failed(const db::Bulk &bulk, const std::vector<int> &ids)
{
    const int r = bulk.failedRow();
    failedId = r >= 0 && r < int(ids.size()) ? ids[size_t(r)] : -1;
    return false;
}

// Deleted rows by the columns their WHERE compares.
bool GridUpdate::deletes(db::Bulk &bulk)
{
    std::map<std::vector<int>, std::vector<int>> groups;
    for (int id : g.m_deleted)
        groups[checkColumns(id, true)].push_back(id);
    for (const auto &[checks, ids] : groups) {
        const bool ok = bulk.remove(g.m_def.update.table, names(keys), names(checks), int(ids.size()),
                                    [&](int r, db::Params &out) { whereValues(ids[size_t(r)], checks, out); });
        if (!ok)
            return failed(bulk, ids);
    }
    return true;
}

GridUpdate::Shapes GridUpdate::updateShapes() const
{
    const auto &cols = g.m_def.columns;
    Shapes groups;
    // Rows in a run mostly share their shape: the last one's is tried first.
    std::vector<int> set, checks;
    std::vector<int> *last = nullptr;
    const Grid::UpdateShape *lastShape = nullptr;
    for (const auto *buffer : {&g.m_primary, &g.m_filtered}) {
        for (int id : *buffer) {
            if (g.m_status[size_t(id)] != RowStatus::DataModified)
                continue;
            const Grid::Change *change = changeOf(id);
            set.clear();
            for (size_t c = 0; c < cols.size(); ++c)
                if (cols[c].isUpdatable && !cols[c].isIdentity && modified(change, int(c)))
                    set.push_back(int(c));
            if (set.empty())
                continue; // only columns that are not saved changed
            checkColumns(change, false, checks);
            if (!lastShape || lastShape->first != set || lastShape->second != checks) {
                const auto it = groups.try_emplace({set, checks}).first;
                lastShape = &it->first;
                last = &it->second;
            }
            last->push_back(id);
        }
    }
    return groups;
}

// Modified rows by the columns they set and compare.
bool GridUpdate::updates(db::Bulk &bulk)
{
    const Shapes groups = updateShapes();
    for (const auto &[shape, ids] : groups) {
        const auto &[set, checks] = shape;
        const bool ok = bulk.update(g.m_def.update.table, names(set), names(keys), names(checks), int(ids.size()),
                                    [&](int r, db::Params &out) {
                                        const int id = ids[size_t(r)];
                                        for (int c : set)
                                            out << bind(c, g.m_store.get(id, c));
                                        whereValues(id, checks, out);
                                    });
        if (!ok)
            return failed(bulk, ids);
    }
    return true;
}

// New rows in the order shown, the filtered ones after; a NULL leaves the
// column to the table's default.
bool GridUpdate::inserts(db::Bulk &bulk)
{
    const auto &cols = g.m_def.columns;
    for (const auto *buffer : {&g.m_primary, &g.m_filtered})
        for (int id : *buffer)
            if (g.m_status[size_t(id)] == RowStatus::NewModified)
                inserted.push_back(id);
    if (inserted.empty())
        return true;
    std::vector<int> columns;
    QString identity;
    for (size_t c = 0; c < cols.size(); ++c) {
        if (cols[c].isIdentity) {
            if (identity.isEmpty())
                identity = cols[c].updateName();
            continue;
        }
        if (cols[c].isUpdatable || cols[c].isKey)
            columns.push_back(int(c));
    }
    const bool ok = bulk.insert(
        g.m_def.update.table, names(columns), int(inserted.size()),
        db::RowCells([&](int r, db::BulkRow &out) {
            const int id = inserted[size_t(r)];
            for (int c : columns) {
                if (g.m_store.isNull(id, c))
                    out.byDefault();
                else if (cols[size_t(c)].type == ColumnType::String)
                    out.text(g.m_store.text(id, c)); // the stored text, not a copy as a Value
                else if (cols[size_t(c)].type == ColumnType::Long)
                    out.integer(g.m_store.ints(c)[size_t(id)]);
                else
                    out.value(bind(c, g.m_store.get(id, c)));
            }
        }),
        identity, &identities);
    return ok || failed(bulk, inserted);
}

QString GridUpdate::rowName(int id) const
{
    const auto deleted = std::find(g.m_deleted.begin(), g.m_deleted.end(), id);
    if (deleted != g.m_deleted.end())
        return QStringLiteral("已删除的第%1行").arg(deleted - g.m_deleted.begin() + 1);
    if (const int at = g.positionOf(id); at >= 0)
        return QStringLiteral("第%1行").arg(at + 1);
    const auto hidden = std::find(g.m_filtered.begin(), g.m_filtered.end(), id);
    return QStringLiteral("筛选掉的第%1行").arg(hidden - g.m_filtered.begin() + 1);
}

QString GridUpdate::takenKey(int id) const
{
    const auto &cols = g.m_def.columns;
    std::vector<int> shown, all;
    const QStringList taken = db::duplicateKeyColumns(g.sqlca());
    for (const QString &name : taken) {
        for (size_t c = 0; c < cols.size(); ++c) {
            if (cols[c].updateName().compare(name, Qt::CaseInsensitive) != 0)
                continue;
            all.push_back(int(c));
            if (cols[c].isVisible && !cols[c].headerText.trimmed().isEmpty())
                shown.push_back(int(c));
            break;
        }
    }
    if (taken.isEmpty() || all.size() != size_t(taken.size()))
        return {};
    // The columns on screen name the row; a key of hidden columns only (the
    // exam's number) by their names.
    QStringList parts;
    for (int c : shown.empty() ? all : shown) {
        const ColumnDef &def = cols[size_t(c)];
        QString label = def.headerText.simplified().remove(u' ');
        if (label.isEmpty())
            label = def.updateName();
        const QString value = g.m_store.get(id, c).toString();
        // A code shown by its name (a drop-down) is named by both.
        const int at = g.positionOf(id);
        const QString shownText = at >= 0 ? g.displayText(at + 1, c).trimmed() : QString();
        parts << label + u' ' +
                     (shownText.isEmpty() || shownText == value.trimmed() ? value
                                                                          : QStringLiteral("%1（%2）").arg(shownText, value));
    }
    return parts.join(QStringLiteral("、"));
}

// Above the database's error when it refused a statement of a save.
const QString SaveRefusedText = QStringLiteral("数据库拒绝了本次保存，所有修改均未保存！请按下面的提示修改后重新保存。");

int GridUpdate::run(db::Transaction &tx, bool resetFlags)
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
    // A value its column cannot hold is refused before anything is written.
    if (const QString refusal = g.sizeRefusal(); !refusal.isEmpty()) {
        g.showRefusal(refusal);
        return -1;
    }
    db::Sqlca &s = g.sqlca();
    auto fail = [&](const QString &text) {
        s.sqlcode = -1;
        s.sqldbcode = QStringLiteral("-1");
        s.sqlerrtext = text;
        if (!g.dbError || !g.dbError(s))
            g.tellDbError();
        return -1;
    };
    if (def.update.table.isEmpty() || !identifier(def.update.table))
        return fail(QStringLiteral("%1 没有可以保存的数据表").arg(def.name));
    for (size_t c = 0; c < def.columns.size(); ++c) {
        if (!identifier(def.columns[c].updateName()))
            return fail(QStringLiteral("%1 的列名不正确：%2").arg(def.name, def.columns[c].updateName()));
        if (def.columns[c].isKey)
            keys.push_back(int(c));
    }
    if (keys.empty() && !g.m_deleted.empty())
        return fail(QStringLiteral("%1 没有关键列，不能删除").arg(def.name));
    if (keys.empty() && anyUpdate)
        return fail(QStringLiteral("%1 没有关键列，不能修改").arg(def.name));

    // Deletions first, then the changed rows, then the new ones; each kind
    // through the bulk path, all of it one unit. The statements go without a
    // savepoint each; a save that fails in a statement of many rows is
    // undone and written once more with its rows tried one by one, so that
    // the error names the row.
    db::Bulk bulk(s);
    bulk.setNaming(false);
    auto write = [&] {
        inserted.clear();
        identities.clear();
        failedId = -1;
        return tx.allOrNone([&] { return deletes(bulk) && updates(bulk) && inserts(bulk); });
    };
    bool ok = write();
    if (!ok && failedId < 0 && bulk.unnamed() && !s.isBusy()) { // (a wait that ran out is not waited again)
        bulk.setNaming(true);
        ok = write();
    }
    if (!ok) {
        if (failedId >= 0) {
            // A key another client added meanwhile: the sentence names the
            // row and its value; the database's code and text stay below it.
            const QString taken = db::isDuplicateKey(s) ? takenKey(failedId) : QString();
            s.sqlerrtext += QStringLiteral("\n出错的行：") + rowName(failedId);
            if (!taken.isEmpty())
                s.explain(QStringLiteral("%1的%2 已经存在（可能刚被其他用户添加），请刷新后再试！")
                              .arg(rowName(failedId), taken));
        }
        // A statement the database refused (a trigger's error, a constraint)
        // undid the whole save: the user is told so above the error. (A row
        // changed meanwhile or skipped says so in its own text.)
        if (s.explanation().isEmpty() && !s.isBusy() && s.sqldbcode != QLatin1String("-3"))
            s.explain(SaveRefusedText);
        if (!g.dbError || !g.dbError(s))
            g.tellDbError();
        return -1;
    }
    int identityColumn = -1;
    for (size_t c = 0; c < def.columns.size() && identityColumn < 0; ++c)
        if (def.columns[c].isIdentity)
            identityColumn = int(c);
    if (identityColumn >= 0 && identities.size() == inserted.size()) {
        for (size_t i = 0; i < inserted.size(); ++i) {
            const int id = inserted[i];
            if (auto v = g.coerce(identityColumn, Value::fromVariant(identities[i]))) {
                g.m_store.set(id, identityColumn, *v);
                if (const int at = g.positionOf(id); at >= 0)
                    emit g.itemSet(at + 1, identityColumn);
            }
        }
    }
    if (resetFlags)
        g.resetUpdate();
    else
        g.touch();
    return 1;
}

bool GridUpdate::appendElement(QString &array, int id, const Grid::Change *change, int column, bool asRead) const
{
    const ColumnDef &c = g.m_def.columns[size_t(column)];
    if (asRead && !g.m_asStored.empty()) {
        // Numbers the cell does not give back as stored, as stored.
        if (const auto it = g.m_asStored.find(Grid::asStoredKey(id, column)); it != g.m_asStored.end()) {
            if (it->second.isNull())
                db::ValueCodec::appendArrayNull(array);
            else
                db::ValueCodec::appendArrayText(array, it->second.toString());
            return true;
        }
    }
    const Value v = asRead ? original(id, change, column) : g.m_store.get(id, column);
    if (v.isNull() && (c.type == ColumnType::String || c.type == ColumnType::Long || c.type == ColumnType::Decimal)) {
        db::ValueCodec::appendArrayNull(array);
        return true;
    }
    switch (c.type) {
    case ColumnType::String:
        // Texts as read exactly (blanks at their end kept); to store, as
        // bindText() stores them.
        db::ValueCodec::appendArrayText(array, asRead ? QStringView(v.stringRef())
                                                   : db::ValueCodec::storedText(v.stringRef()));
        return true;
    case ColumnType::Long:
        db::ValueCodec::appendArrayNumber(array, v.toInteger());
        return true;
    case ColumnType::Decimal:
        if (c.places == 0)
            db::ValueCodec::appendArrayNumber(array, v.toDecimal().rounded(0).raw() / db::Decimal::One);
        else
            db::ValueCodec::appendArrayDecimal(array, v.toDecimal());
        return true;
    default:
        return false;
    }
}

bool GridUpdate::queue(std::vector<db::AheadStatement> &out)
{
    const GridDef &def = g.m_def;
    if (g.sqlca().engine() != db::Engine::Postgres || !g.m_deleted.empty() || def.update.table.isEmpty() || !identifier(def.update.table))
        return false;
    QHash<QString, QString> types;
    for (size_t c = 0; c < def.columns.size(); ++c) {
        const ColumnDef &col = def.columns[c];
        if (!identifier(col.updateName()))
            return false;
        if (col.isKey)
            keys.push_back(int(c));
        const db::ValueCodec::ArrayKind kind = col.type == ColumnType::String ? db::ValueCodec::ArrayKind::Text
                                            : col.type == ColumnType::Decimal && col.places > 0
                                                ? db::ValueCodec::ArrayKind::Decimal
                                                : db::ValueCodec::ArrayKind::Integer;
        types.insert(col.updateName(), db::ValueCodec::arrayType(kind));
    }
    for (const auto *buffer : {&g.m_primary, &g.m_filtered})
        for (int id : *buffer)
            if (g.m_status[size_t(id)] == RowStatus::NewModified)
                return false;
    const Shapes groups = updateShapes();
    if (!groups.empty() && keys.empty())
        return false;
    // Every statement is made before any is queued: a shape the statements
    // cannot carry leaves `out` as it was.
    std::vector<std::pair<const QString *, db::Params>> statements;
    if (g.m_queuedTextsEngine != g.sqlca().engine()) {
        g.m_queuedTexts.clear();
        g.m_queuedTextsEngine = g.sqlca().engine();
    }
    for (const auto &[shape, ids] : groups) {
        const auto &[set, checks] = shape;
        // The values: the columns set, the keys as read and the checks as
        // read, each column one array.
        std::vector<std::pair<int, bool>> columns; // column, as read
        for (int c : set)
            columns.push_back({c, false});
        for (int c : keys)
            columns.push_back({c, true});
        for (int c : checks)
            columns.push_back({c, true});
        const int width = int(columns.size());
        std::vector<const Grid::Change *> changes(ids.size());
        for (size_t i = 0; i < ids.size(); ++i)
            changes[i] = changeOf(ids[i]);
        auto made = g.m_queuedTexts.find(shape);
        if (made == g.m_queuedTexts.end())
            made = g.m_queuedTexts
                       .emplace(shape, sqlText.countedUpdate(def.update.table, names(set), names(keys), names(checks), types))
                       .first;
        const QString *text = &made->second;
        const int perStatement = sqlText.bulkRows(width);
        for (size_t first = 0; first < ids.size(); first += size_t(perStatement)) {
            const int n = int(std::min(ids.size() - first, size_t(perStatement)));
            db::Params values;
            values.reserve(width + 1);
            for (const auto &[c, asRead] : columns) {
                QString a;
                a.reserve(qsizetype(n) * 8 + 2);
                a += u'{';
                for (int i = 0; i < n; ++i) {
                    if (i)
                        a += u',';
                    if (!appendElement(a, ids[first + size_t(i)], changes[first + size_t(i)], c, asRead))
                        return false;
                }
                a += u'}';
                values << a;
            }
            values << n;
            statements.push_back({text, std::move(values)});
        }
    }
    for (auto &[sql, values] : statements)
        out.push_back({*sql, std::move(values)});
    return true;
}

bool Grid::queueUpdate(std::vector<db::AheadStatement> &out)
{
    return GridUpdate(*this).queue(out);
}

int Grid::update(db::Transaction &tx, bool accept, bool resetFlags)
{
    m_kept.reset();
    if (accept && acceptText() != 1)
        return -1;
    return GridUpdate(*this).run(tx, resetFlags);
}

bool commitChanges(db::Transaction &tx, std::initializer_list<Grid *> grids)
{
    if (!tx.commit())
        return false;
    for (Grid *g : grids)
        g->resetUpdate();
    return true;
}

bool commitQueued(const std::function<bool()> &run, std::initializer_list<Grid *> grids)
{
    if (!run())
        return false;
    for (Grid *g : grids)
        g->resetUpdate();
    return true;
}

} // namespace dw
