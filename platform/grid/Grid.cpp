// The grid's buffers: rows, statuses, values, focus and drop-down children.
#include "platform/grid/Grid.h"
#include "platform/grid/GridContext.h"

#include <QDebug>
#include <algorithm>
#include <thread>

namespace dw {

namespace {
// The title is a function-local static, built on the first call, so the setter and the getter
// share one string whichever runs first.
QString &titleStore()
{
    static QString title = QStringLiteral("星衡 V3.22");
    return title;
}
} // namespace

void setMessageTitle(const QString &title)
{
    titleStore() = title;
}

QString messageTitle()
{
    return titleStore();
}

// buildColumns() runs before the sort and filter are applied because it fills m_names, the list
// that compile() resolves field names against, and gives the store its column types.
Grid::Grid(GridDef def, QObject *parent) : QObject(parent), m_def(std::move(def))
{
    m_select = m_def.select;
    m_context = std::make_unique<GridContext>(*this);
    buildColumns();
    if (!m_def.sort.isEmpty())
        setSort(m_def.sort);
    if (!m_def.filter.isEmpty())
        setFilter(m_def.filter);
}

Grid::~Grid() = default;

// Gives every field one number: the stored columns first, then the computed fields. With 3 columns
// and 2 computed fields, fields 0 to 2 are stored and 3 and 4 are computed. m_names, m_compiled
// and m_formats all use this numbering, so their order must stay in step.
void Grid::buildColumns()
{
    std::vector<ColumnType> types;
    for (const auto &c : m_def.columns) {
        types.push_back(c.type);
        m_names.append(c.name);
    }
    // Names of computed fields are added before anything is compiled, so an expression can refer
    // to a field defined after its own.
    for (const auto &c : m_def.computedFields)
        m_names.append(c.name);
    m_store.setColumns(types);

    // A blank text gives an empty Expression and a text that does not compile is logged and
    // returned invalid. Neither stops the grid from being built; the code that uses them tests
    // isValid() and falls back.
    auto compileOrWarn = [this](const QString &text) {
        if (text.trimmed().isEmpty())
            return Expression();
        Expression e = Expression::compile(text, m_names);
        if (!e.isValid())
            qWarning() << m_def.name << "expression" << text << ":" << e.error();
        return e;
    };
    m_compiled.resize(size_t(fieldCount()));
    m_formats.resize(size_t(fieldCount()));
    for (size_t i = 0; i < m_def.columns.size(); ++i) {
        const ColumnDef &c = m_def.columns[i];
        m_compiled[i].rule = compileOrWarn(c.rule);
        m_compiled[i].protect = compileOrWarn(c.protect);
        m_compiled[i].textColor = compileOrWarn(c.textColor);
        m_compiled[i].background = compileOrWarn(c.background);
        m_formats[i] = DisplayFormat(c.format);
    }
    for (size_t k = 0; k < m_def.computedFields.size(); ++k) {
        const ComputedDef &c = m_def.computedFields[k];
        // Computed fields follow the stored columns, so entry k belongs to field columns.size() +
        // k.
        const size_t i = m_def.columns.size() + k;
        m_compiled[i].value = compileOrWarn(c.expression);
        m_compiled[i].textColor = compileOrWarn(c.textColor);
        m_compiled[i].background = compileOrWarn(c.background);
        m_formats[i] = DisplayFormat(c.format);
    }
    for (const auto &s : m_def.summary)
        m_summaries.push_back(compileOrWarn(s.expression));
    // The all-ones version marks an entry as not yet calculated, so the first summaryValue() call
    // evaluates it instead of returning the placeholder.
    m_summaryCache.assign(m_summaries.size(), {~quint64(0), Value()});
    m_rowTextColor = compileOrWarn(m_def.textColor);
    m_rowBackground = compileOrWarn(m_def.background);
}

int Grid::columnIndex(QStringView name) const
{
    return m_names.column(name);
}

int Grid::fieldCount() const
{
    return int(m_def.columns.size() + m_def.computedFields.size());
}

// Undoes the field numbering of buildColumns(): with 3 stored columns, field 4 is computed field
// 1. A number out of range gives an empty name.
QString Grid::fieldName(int field) const
{
    const int n = int(m_def.columns.size());
    if (field >= 0 && field < n)
        return m_def.columns[size_t(field)].name;
    if (field >= n && field < fieldCount())
        return m_def.computedFields[size_t(field - n)].name;
    return {};
}

// Passes the connection on to the drop-down children that already exist; a child created later
// receives it in getChild(). A null pointer makes sqlca() fall back to the shared instance.
void Grid::setTransObject(db::Sqlca *sqlca)
{
    m_sqlca = sqlca;
    m_declared.reset();
    for (auto &[column, child] : m_children)
        child->setTransObject(sqlca);
}

db::Sqlca &Grid::sqlca() const
{
    return m_sqlca ? *m_sqlca : db::Sqlca::instance();
}

Expression Grid::compile(const QString &text) const
{
    return Expression::compile(text, m_names);
}

const Context &Grid::context() const
{
    return *m_context;
}

// ---------------------------------------------------------------- buffers

std::vector<int> &Grid::buffer(Buffer b)
{
    return b == Buffer::Primary ? m_primary : b == Buffer::Filtered ? m_filtered : m_deleted;
}

const std::vector<int> &Grid::buffer(Buffer b) const
{
    return b == Buffer::Primary ? m_primary : b == Buffer::Filtered ? m_filtered : m_deleted;
}

// Turns a row number, counted from 1 within a buffer, into the id that indexes the row store,
// m_status and m_changes. With m_primary holding ids 4 and 7, row 2 gives 7, while rows 0 and 3
// give -1. Callers test for -1 before indexing.
int Grid::rowId(int row, Buffer b) const
{
    const auto &v = buffer(b);
    if (row < 1 || row > int(v.size()))
        return -1;
    return v[size_t(row - 1)];
}

int Grid::storageRow(int row, Buffer buffer) const
{
    return rowId(row, buffer);
}

// Anything that alters rows or values has to come through here: summaryValue() and a parent's
// lookupText() compare this version to decide whether their cached results still hold.
void Grid::touch()
{
    ++m_version;
}

// Rebuilds the inverse of m_primary on demand. With 3 stored rows and m_primary {2, 0}, m_position
// becomes {1, -1, 0}; -1 marks a row that is not in the primary buffer. Comparing the size as well
// catches rows added to the store since the last build.
void Grid::refreshPositions() const
{
    if (m_positionsValid && m_position.size() == size_t(m_store.rowCount()))
        return;
    m_position.assign(size_t(m_store.rowCount()), -1);
    for (size_t i = 0; i < m_primary.size(); ++i)
        m_position[size_t(m_primary[i])] = int(i);
    m_positionsValid = true;
}

// The position counts from 0, unlike row numbers, which count from 1.
int Grid::positionOf(int id) const
{
    refreshPositions();
    return id >= 0 && id < int(m_position.size()) ? m_position[size_t(id)] : -1;
}

// Counts the primary and filtered buffers but not the deleted one. A New row in which nothing has
// been set is not counted either.
int Grid::modifiedCount() const
{
    int n = 0;
    for (const auto *v : {&m_primary, &m_filtered})
        for (int id : *v)
            if (m_status[size_t(id)] == RowStatus::DataModified || m_status[size_t(id)] == RowStatus::NewModified)
                ++n;
    return n;
}

// Inserts before the given row, or at the end when the number is outside the existing rows, and
// returns the new row's number. With 5 rows, before = 2 gives at = 1 and returns 2; before = 0
// returns 6.
int Grid::insertRow(int before)
{
    const int id = m_store.appendRow();
    // m_status is indexed by store id, so it must grow by one entry with each row appended to the
    // store.
    m_status.push_back(RowStatus::New);
    int at = int(m_primary.size());
    if (before >= 1 && before <= int(m_primary.size()))
        at = before - 1;
    // In the sort order the new row goes before the row it is inserted before.
    if (at < int(m_primary.size())) {
        auto it = std::find(m_order.begin(), m_order.end(), m_primary[size_t(at)]);
        m_order.insert(it, id);
    } else {
        m_order.push_back(id);
    }
    m_primary.insert(m_primary.begin() + at, id);
    positionsDirty();
    touch();
    // The current row is counted from 1 and at from 0, so this moves the focus along with its row.
    // Inserting at = 1 turns current row 2 into 3 and leaves current row 1 alone.
    if (m_current > at)
        ++m_current;
    emit rowInserted(at + 1);
    return at + 1;
}

// Calls fill once for each new row with a vector of NULLs to overwrite, and returns the number of
// the first row added, or 0 when count is not positive. A single reloaded signal covers the whole
// batch, in place of one rowInserted for each row.
int Grid::appendRows(int count, const std::function<void(int i, std::vector<Value> &values)> &fill)
{
    if (count <= 0)
        return 0;
    const int n = int(m_def.columns.size());
    const int first = int(m_primary.size()) + 1;
    const size_t total = size_t(m_store.rowCount()) + size_t(count);
    m_store.reserve(int(total));
    m_status.reserve(total);
    m_order.reserve(total);
    m_primary.reserve(m_primary.size() + size_t(count));
    m_changes.reserve(m_changes.size() + size_t(count));
    std::vector<Value> values;
    for (int i = 0; i < count; ++i) {
        values.assign(size_t(n), Value());
        fill(i, values);
        const int id = m_store.appendRow();
        m_status.push_back(RowStatus::New);
        m_order.push_back(id);
        m_primary.push_back(id);
        // As setItem on a new row: the columns given count as modified (a
        // new row keeps no original values).
        Change *change = nullptr;
        // The size is tested on each pass because fill may have shortened the vector; columns
        // beyond its end count as not given.
        for (int c = 0; c < n && c < int(values.size()); ++c) {
            Value &given = values[size_t(c)];
            // A NULL leaves the cell unmarked, so a row given nothing but NULLs keeps the status
            // New.
            if (given.isNull())
                continue;
            // A text for a text column and a whole number (other than the
            // store's NULL mark) for a whole-number column are stored as
            // they are; any other value is coerced as setItem does.
            const ColumnType kind = m_store.type(c);
            std::optional<Value> v;
            if (kind == ColumnType::String && given.isString()) {
                m_store.setText(id, c, given.takeString()); // (the values are made anew for each row)
            } else if (kind == ColumnType::Long && given.type() == Type::Integer &&
                       given.toInteger() != RowStore::NullInt) {
                m_store.setInt(id, c, given.toInteger());
            } else {
                // A value that coerce() refuses is skipped and its cell stays unmarked; the rest
                // of the row is still stored. A blank text for a number column is different: it
                // coerces to NULL and is marked as given.
                v = coerce(c, given);
                if (!v)
                    continue;
                m_store.set(id, c, *v);
            }
            // The change record is made at the first value kept, so rows without any have no entry
            // in m_changes. The status of this row was pushed last, which is why back() is the
            // right one.
            if (!change) {
                change = &m_changes[id];
                change->modified.reset(size_t(n));
                m_status.back() = RowStatus::NewModified;
            }
            change->modified.set(size_t(c));
        }
    }
    positionsDirty();
    touch();
    emit reloaded();
    return first;
}

// Adds rows as appendRows() does, but fills them column by column on several threads. Calls to
// cell for different columns can run at the same time, so it must not change state shared between
// columns. Within one column, i runs upwards from 0.
int Grid::appendColumns(int count, const std::function<Value(int i, int column)> &cell)
{
    if (count <= 0)
        return 0;
    const int n = int(m_def.columns.size());
    const int first = int(m_primary.size()) + 1;
    // The new rows take the store ids base to base + count - 1, fixed before any thread starts.
    const int base = m_store.rowCount();
    // Which cells were given, column by column.
    std::vector<std::vector<char>> given(static_cast<size_t>(n));
    // Each call writes just column c of the store and its own mark vector, which is what lets
    // columns run in parallel. Statuses, orders and m_changes are shared by all columns, so they
    // are left to the loop after the threads have finished.
    auto fill = [&](int c) {
        std::vector<char> &mark = given[size_t(c)];
        mark.assign(size_t(count), 0);
        m_store.growColumn(c, base + count);
        const ColumnType kind = m_store.type(c);
        for (int i = 0; i < count; ++i) {
            Value v = cell(i, c);
            if (v.isNull())
                continue;
            // As appendRows stores them.
            if (kind == ColumnType::String && v.isString()) {
                m_store.setText(base + i, c, v.takeString());
            } else if (kind == ColumnType::Long && v.type() == Type::Integer && v.toInteger() != RowStore::NullInt) {
                m_store.setInt(base + i, c, v.toInteger());
            } else {
                const std::optional<Value> coerced = coerce(c, v);
                if (!coerced)
                    continue;
                m_store.set(base + i, c, *coerced);
            }
            mark[size_t(i)] = 1;
        }
    };
    // A few columns a thread (the caller's among them): the new memory of a
    // large append and the moving of its values are shared out.
    const int threads = std::clamp(count / 4096, 1, std::min(n, 4));
    {
        std::vector<std::thread> others;
        for (int t = 1; t < threads; ++t)
            others.emplace_back([&, t] {
                for (int c = t; c < n; c += threads)
                    fill(c);
            });
        for (int c = 0; c < n; c += threads)
            fill(c);
        // The threads use local variables by reference, and the code below reads their marks, so
        // all of them must have ended here.
        for (auto &t : others)
            t.join();
    }
    // The row count is raised once every column has been grown to that length.
    m_store.setRowCount(base + count);
    const size_t total = size_t(base) + size_t(count);
    m_status.reserve(total);
    m_order.reserve(total);
    m_primary.reserve(m_primary.size() + size_t(count));
    m_changes.reserve(m_changes.size() + size_t(count));
    for (int i = 0; i < count; ++i) {
        const int id = base + i;
        m_status.push_back(RowStatus::New);
        m_order.push_back(id);
        m_primary.push_back(id);
        Change *change = nullptr;
        for (int c = 0; c < n; ++c) {
            // The marks stand in for the values, which are already in the store: a NULL or refused
            // cell has 0 here and is not recorded as modified.
            if (!given[size_t(c)][size_t(i)])
                continue;
            if (!change) {
                change = &m_changes[id];
                change->modified.reset(size_t(n));
                m_status.back() = RowStatus::NewModified;
            }
            change->modified.set(size_t(c));
        }
    }
    positionsDirty();
    touch();
    emit reloaded();
    return first;
}

// Returns 1, or -1 when there is no such row. The stored values stay where they are; the row's id
// just leaves m_primary and m_order, so other ids remain valid.
int Grid::deleteRow(int row)
{
    const int id = rowId(row, Buffer::Primary);
    if (id < 0)
        return -1;
    m_primary.erase(m_primary.begin() + (row - 1));
    m_order.erase(std::find(m_order.begin(), m_order.end(), id));
    const RowStatus s = m_status[size_t(id)];
    // Rows that are New or NewModified are dropped instead of being moved to the deleted buffer.
    if (s == RowStatus::NotModified || s == RowStatus::DataModified)
        m_deleted.push_back(id);
    positionsDirty();
    touch();
    // Keeps the current row within the rows left: deleting the last of 5 while it is current moves
    // it to 4. When no rows are left it becomes 0 and no currentRowChanged follows.
    if (m_current > int(m_primary.size()))
        m_current = int(m_primary.size());
    emit rowRemoved(row);
    // Sent even if the number is unchanged, since a different row may now stand there: after
    // deleting current row 3 of 5, row 3 is the former row 4.
    if (m_current >= 1)
        emit currentRowChanged(m_current);
    return 1;
}

// A row that does not exist reports NotModified, so this cannot be used to test whether a row is
// there.
RowStatus Grid::rowStatus(int row, Buffer buffer) const
{
    const int id = rowId(row, buffer);
    return id < 0 ? RowStatus::NotModified : m_status[size_t(id)];
}

bool Grid::isItemModified(int row, int column, Buffer buffer) const
{
    const int id = rowId(row, buffer);
    if (id < 0)
        return false;
    auto it = m_changes.find(id);
    // The marks cover the stored columns, so a computed field gives false.
    return it != m_changes.end() && column >= 0 && column < int(it->second.modified.size()) &&
           it->second.modified[size_t(column)];
}

// ---------------------------------------------------------------- values

Value Grid::item(int row, int column, Buffer buffer) const
{
    const int id = rowId(row, buffer);
    if (id < 0 || column < 0 || column >= fieldCount())
        return {};
    // Reading through the context by store id lets stored columns and computed fields share this
    // path.
    return m_context->value(column, id);
}

// Gives a pointer to the text inside the row store, without a copy. It is null for a missing row,
// a computed field or a column that is not text.
const QString *Grid::storedText(int row, int column) const
{
    const int id = rowId(row, Buffer::Primary);
    if (id < 0 || column < 0 || column >= int(m_def.columns.size()) || m_store.type(column) != ColumnType::String)
        return nullptr;
    return &m_store.text(id, column);
}

// A hint to the processor to load the characters of the row's texts into its cache before they are
// read. It changes no result.
void Grid::prefetchRow(int row) const
{
    const int id = rowId(row, Buffer::Primary);
    if (id < 0)
        return;
    for (int c = 0; c < m_store.columnCount(); ++c)
        if (m_store.type(c) == ColumnType::String)
            __builtin_prefetch(m_store.text(id, c).constData());
}

void Grid::prefetchCell(int row, int column) const
{
    const int id = rowId(row, Buffer::Primary);
    if (id >= 0 && column >= 0 && column < m_store.columnCount() && m_store.type(column) == ColumnType::String)
        __builtin_prefetch(m_store.text(id, column).constData());
}

Value Grid::item(int row, QStringView column, Buffer buffer) const
{
    return item(row, columnIndex(column), buffer);
}

// Gives the value a cell had before its first change. A cell that is not marked modified still
// holds it in the store; a modified cell of a new row has no kept original and gives NULL.
Value Grid::originalItem(int row, int column, Buffer buffer) const
{
    const int id = rowId(row, buffer);
    if (id < 0 || column < 0 || column >= int(m_def.columns.size()))
        return {};
    auto it = m_changes.find(id);
    if (it != m_changes.end() && it->second.modified[size_t(column)])
        return it->second.original.empty() ? Value() : it->second.original[size_t(column)];
    return m_store.get(id, column);
}

QString Grid::itemText(int row, QStringView column) const
{
    const Value v = item(row, column);
    return v.isNull() ? QStringLiteral("") : v.toString();
}

qint64 Grid::itemInteger(int row, QStringView column) const
{
    return item(row, column).toInteger();
}

db::Decimal Grid::itemDecimal(int row, QStringView column) const
{
    return item(row, column).toDecimal();
}

namespace {
// The whole number nearest a decimal, halves away from zero; exact at the
// ends of the decimal range too, where Decimal::rounded() has no room.
qint64 roundedWhole(db::Decimal d)
{
    const qint64 whole = d.raw() / db::Decimal::One, rest = d.raw() % db::Decimal::One;
    if (2 * rest >= db::Decimal::One)
        return whole + 1;
    if (2 * rest <= -db::Decimal::One)
        return whole - 1;
    return whole;
}
} // namespace

// Converts a value to the column's type with three outcomes: nullopt means refused, an empty Value
// means NULL is to be stored, and anything else is the value to store. Computed fields are
// refused, as they have no storage.
std::optional<Value> Grid::coerce(int column, const Value &value) const
{
    if (column < 0 || column >= int(m_def.columns.size()))
        return std::nullopt;
    if (value.isNull())
        return Value();
    const ColumnDef &c = m_def.columns[size_t(column)];
    auto asNumber = [&]() -> std::optional<Value> {
        if (value.isNumber())
            return value;
        if (value.type() == Type::Bool)
            return Value::integer(value.toBool() ? 1 : 0);
        if (value.isString()) {
            if (value.stringRef().trimmed().isEmpty())
                return Value();
            // Only a plain number (numeral() reads it): no exponent, no
            // grouping, nothing the editor's own checks would not read.
            return std::nullopt;
        }
        return std::nullopt;
    };
    // A number written out goes into a whole-number or decimal column exactly
    // or not at all: one beyond the column's range is refused, never read as
    // a nearby floating-point number.
    auto numeral = [&]() -> std::optional<std::optional<Value>> {
        if (!value.isString())
            return std::nullopt;
        const auto typed = Value::typedNumeral(value.stringRef());
        if (!typed)
            return std::nullopt;
        const QString &t = *typed;
        bool ok = false;
        const qint64 i = t.toLongLong(&ok);
        if (ok)
            return std::optional<Value>(Value::integer(i));
        if (auto d = db::Decimal::parse(t))
            return std::optional<Value>(Value::decimal(*d));
        return std::optional<Value>();
    };
    switch (c.type) {
    case ColumnType::String:
        return Value::string(value.toString());
    case ColumnType::Long: {
        // The smallest 64-bit integer marks NULL in the row store: refused,
        // it would be stored as no value.
        if (auto n = numeral()) {
            if (!*n || ((*n)->type() == Type::Integer && (*n)->toInteger() == RowStore::NullInt))
                return std::nullopt;
            if ((*n)->type() == Type::Integer)
                return *n;
            // A fraction written into a whole-number column is rounded, not refused: "12.5" is
            // stored as 13.
            return Value::integer(roundedWhole((*n)->toDecimal()));
        }
        auto n = asNumber();
        if (!n || n->isNull())
            return n;
        if (n->type() == Type::Integer)
            return n->toInteger() == RowStore::NullInt ? std::nullopt : n;
        const auto d = n->exactDecimal();
        if (!d)
            return std::nullopt; // beyond the range of whole numbers
        return Value::integer(roundedWhole(*d));
    }
    case ColumnType::Decimal: {
        if (auto n = numeral()) {
            const auto d = *n ? (*n)->exactDecimal() : std::nullopt;
            if (!d)
                return std::nullopt;
            // Rounded to the column's own places: "12.346" in a column with 2 places becomes
            // 12.35.
            return Value::decimal(d->rounded(c.places));
        }
        auto n = asNumber();
        if (!n || n->isNull())
            return n;
        const auto d = n->exactDecimal();
        if (!d)
            return std::nullopt;
        return Value::decimal(d->rounded(c.places));
    }
    case ColumnType::Real: {
        if (auto n = numeral())
            return *n ? std::optional<Value>(Value::real((*n)->toReal())) : std::nullopt;
        auto n = asNumber();
        if (!n || n->isNull())
            return n;
        return Value::real(n->toReal());
    }
    // A blank text clears the cell and any other text must read as a date or time literal. Numbers
    // and Bool values are refused by the isTemporal() test.
    case ColumnType::Date:
    case ColumnType::DateTime: {
        Value t = value;
        if (value.isString()) {
            if (value.stringRef().trimmed().isEmpty())
                return Value();
            t = Value::parseLiteral(value.stringRef());
        }
        if (!t.isTemporal())
            return std::nullopt;
        return c.type == ColumnType::Date ? Value::date(t.toDate()) : Value::dateTime(t.toDateTime());
    }
    }
    return std::nullopt;
}

// Stores a value that coerce() has already converted and keeps the change record and status in
// step. It works on a store id, so it serves rows of any buffer.
void Grid::setStored(int id, int column, const Value &v)
{
    Change &ch = m_changes[id];
    RowStatus &s = m_status[size_t(id)];
    const bool isNew = s == RowStatus::New || s == RowStatus::NewModified;
    if (ch.modified.empty()) {
        ch.modified.reset(m_def.columns.size());
        // A new row's original values are all NULL: nothing to keep.
        if (!isNew)
            ch.original.resize(m_def.columns.size());
    }
    // The original is taken at the first change alone, and before the store is overwritten. A cell
    // going from 5 to 7 to 9 keeps 5; setting it back to 5 does not clear its mark.
    if (!ch.modified[size_t(column)]) {
        ch.modified.set(size_t(column));
        if (!ch.original.empty())
            ch.original[size_t(column)] = m_store.get(id, column);
    }
    m_store.set(id, column, v);
    // NewModified and DataModified stay as they are, so a new row keeps counting as new however
    // often it is changed.
    if (s == RowStatus::New)
        s = RowStatus::NewModified;
    else if (s == RowStatus::NotModified)
        s = RowStatus::DataModified;
    touch();
}

// Returns false and leaves the row untouched when the row does not exist or coerce() refuses the
// value.
bool Grid::setItem(int row, int column, const Value &value, Buffer buffer)
{
    const int id = rowId(row, buffer);
    if (id < 0)
        return false;
    auto v = coerce(column, value);
    if (!v)
        return false;
    setStored(id, column, *v);
    // The signal carries no buffer, so it is sent for the primary buffer, whose row numbers it
    // uses.
    if (buffer == Buffer::Primary)
        emit itemSet(row, column);
    return true;
}

bool Grid::setItem(int row, QStringView column, const Value &value)
{
    return setItem(row, columnIndex(column), value);
}

bool Grid::setItem(int row, QStringView column, const QVariant &value)
{
    return setItem(row, columnIndex(column), Value::fromVariant(value));
}

// ---------------------------------------------------------------- shown texts

QString Grid::lookupText(int column, const Value &v) const
{
    const ColumnDef &c = m_def.columns[size_t(column)];
    const QString key = v.toString();
    if (!c.edit.codes.empty()) {
        for (const auto &e : c.edit.codes)
            if (e.code == key)
                return e.text;
        return key;
    }
    if (c.edit.kind == EditKind::DropDownGrid) {
        auto it = m_children.find(column);
        if (it == m_children.end())
            return key;
        const Grid &child = *it->second;
        auto &[version, table] = m_lookups[column];
        // The table is rebuilt when the child has changed since it was filled. Storing the version
        // plus one keeps a new entry, which starts at 0, from matching a child whose version is
        // still 0.
        if (version != child.version() + 1) {
            table.clear();
            const int data = child.columnIndex(c.edit.dataColumn);
            const int shown = child.columnIndex(c.edit.displayColumn);
            // Going from the last row to the first makes later inserts replace earlier ones: if
            // rows 1 and 3 share a code, the text of row 3 goes in first and row 1 overwrites it.
            if (data >= 0 && shown >= 0)
                for (int r = child.rowCount(); r >= 1; --r) // the first row of a code wins
                    table.insert(child.item(r, data).toString(), child.displayText(r, shown));
            version = child.version() + 1;
        }
        auto hit = table.constFind(key);
        return hit == table.constEnd() ? key : hit.value();
    }
    return key;
}

QString Grid::displayText(int row, int column) const
{
    const int id = rowId(row, Buffer::Primary);
    if (id < 0 || column < 0 || column >= fieldCount())
        return {};
    const Value v = m_context->value(column, id);
    if (column < int(m_def.columns.size())) {
        const ColumnDef &c = m_def.columns[size_t(column)];
        // A NULL in a stored column shows nothing, whereas a NULL computed field goes on to its
        // display format.
        if (v.isNull())
            return {};
        if (!c.edit.codes.empty() || c.edit.kind == EditKind::DropDownGrid)
            return lookupText(column, v);
        // A check box shows its label whatever value it holds.
        if (c.edit.kind == EditKind::CheckBox)
            return c.edit.label;
    }
    return m_formats[size_t(column)].text(v);
}

// The text to start editing from: the value itself, without the code lookup or the display format
// that displayText() applies.
QString Grid::editText(int row, int column) const
{
    const Value v = item(row, column);
    if (v.isNull())
        return {};
    if (v.type() == Type::Decimal && column < int(m_def.columns.size()))
        return v.toDecimal().toString(-1);
    return v.toString();
}

// Finds the first summary field of that name, ignoring case, and evaluates it again only if the
// grid's version has moved on since the cached result. Two calls with no touch() between them cost
// one evaluation.
Value Grid::summaryValue(QStringView name) const
{
    for (size_t i = 0; i < m_def.summary.size(); ++i) {
        if (QStringView(m_def.summary[i].name).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        auto &[version, value] = m_summaryCache[i];
        if (version != m_version) {
            // The expression is given the store id of the first primary row, not its row number,
            // or -1 when the buffer is empty.
            value = m_summaries[i].isValid() ? m_summaries[i].evaluate(*m_context, m_primary.empty() ? -1 : m_primary[0])
                                             : Value();
            version = m_version;
        }
        return value;
    }
    return {};
}

QString Grid::summaryText(QStringView name) const
{
    for (const auto &s : m_def.summary) {
        if (QStringView(s.name).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // With a blank expression the label is the whole text and nothing is evaluated.
        if (s.expression.trimmed().isEmpty())
            return s.labelText;
        return s.labelText + DisplayFormat(s.format).text(summaryValue(name));
    }
    return {};
}

// The cached values need no reset, since summaryText() reads the label afresh on each call.
void Grid::setSummaryLabel(QStringView name, const QString &text)
{
    for (auto &s : m_def.summary)
        if (QStringView(s.name).compare(name, Qt::CaseInsensitive) == 0)
            s.labelText = text;
}

std::optional<qint64> Grid::colourOf(int row, int column, bool background) const
{
    const int id = rowId(row, Buffer::Primary);
    if (id < 0 || column < 0 || column >= fieldCount())
        return std::nullopt;
    const Compiled &c = m_compiled[size_t(column)];
    const Expression &own = background ? c.background : c.textColor;
    const Expression &rowDefault = background ? m_rowBackground : m_rowTextColor;
    // The row's colour is used when the column has no valid expression of its own. If the column's
    // own expression gives something other than a number, the row's is not tried; a text colour
    // then comes from the display format and a background stays unset.
    const Expression &e = own.isValid() ? own : rowDefault;
    if (e.isValid()) {
        const Value v = e.evaluate(*m_context, id);
        if (v.isNumber())
            return v.toInteger();
    }
    if (!background) {
        // A display format section may name a colour.
        return m_formats[size_t(column)].colour(m_context->value(column, id));
    }
    return std::nullopt;
}

std::optional<qint64> Grid::textColor(int row, int column) const
{
    return colourOf(row, column, false);
}

std::optional<qint64> Grid::background(int row, int column) const
{
    return colourOf(row, column, true);
}

// Null means there is no usable rule: none was given, it did not compile, or the field is
// computed. The column is not checked here, so it must be a valid field number.
const Expression *Grid::ruleOf(int column) const
{
    const Expression &e = m_compiled[size_t(column)].rule;
    return e.isValid() ? &e : nullptr;
}

const Expression *Grid::protectOf(int column) const
{
    const Expression &e = m_compiled[size_t(column)].protect;
    return e.isValid() ? &e : nullptr;
}

// A missing row and a computed field count as protected, so isEditable() turns them down without
// checks of its own for them.
bool Grid::isProtected(int row, int column) const
{
    const int id = rowId(row, Buffer::Primary);
    if (id < 0 || column < 0 || column >= int(m_def.columns.size()))
        return true;
    const Expression *p = protectOf(column);
    return p && p->test(*m_context, id);
}

bool Grid::isEditable(int row, int column) const
{
    if (m_readOnly || column < 0 || column >= int(m_def.columns.size()))
        return false;
    const ColumnDef &c = m_def.columns[size_t(column)];
    if (c.edit.readOnly)
        return false;
    return !isProtected(row, column);
}

// ---------------------------------------------------------------- focus

int Grid::setRow(int row)
{
    if (row < 1 || row > rowCount())
        return -1;
    if (row != m_current) {
        m_current = row;
        emit currentRowChanged(row);
    }
    return 1;
}

// Brings the number into range instead of failing: with 10 rows, 99 goes to row 10. The scroll
// request is sent even when the row was already current, and after setRow(), so listeners find the
// new row in place.
int Grid::scrollToRow(int row)
{
    if (rowCount() == 0)
        return -1;
    row = std::clamp(row, 1, rowCount());
    setRow(row);
    emit scrollRequested(row);
    return 1;
}

// Counts from 0 and accepts computed fields too.
int Grid::setColumn(int column)
{
    if (column < 0 || column >= fieldCount())
        return -1;
    if (column != m_currentColumn) {
        m_currentColumn = column;
        emit currentColumnChanged(column);
    }
    return 1;
}

int Grid::setColumn(QStringView column)
{
    return setColumn(columnIndex(column));
}

// ---------------------------------------------------------------- children

Grid *Grid::getChild(QStringView column)
{
    const int c = m_def.columnIndex(column);
    if (c < 0)
        return nullptr;
    const ColumnDef &def = m_def.columns[size_t(c)];
    if (def.edit.kind != EditKind::DropDownGrid || !def.edit.child)
        return nullptr;
    auto it = m_children.find(c);
    if (it == m_children.end()) {
        // The child has both a Qt parent and a unique_ptr. Members are destroyed before the
        // QObject base, so the unique_ptr deletes the child first, and the child then takes itself
        // off its parent's list.
        auto child = std::make_unique<Grid>(*def.edit.child, this);
        child->setTransObject(m_sqlca);
        it = m_children.emplace(c, std::move(child)).first;
    }
    return it->second.get();
}

// Lists the drop-down children that still need reading, creating those that do not exist yet.
std::vector<Grid *> Grid::childrenToRead()
{
    std::vector<Grid *> out;
    for (size_t c = 0; c < m_def.columns.size(); ++c) {
        const ColumnDef &def = m_def.columns[c];
        if (def.edit.kind != EditKind::DropDownGrid || !def.edit.child)
            continue;
        Grid *child = getChild(def.name);
        // A drop-down that already holds rows (read through getChild) keeps them.
        if (child->rowCount() == 0 && child->filteredCount() == 0)
            out.push_back(child);
    }
    return out;
}

void Grid::retrieveChildren()
{
    for (Grid *child : childrenToRead())
        child->retrieve();
}

} // namespace dw
