/*
 * Keeps one vector per column in use, chosen among three by the column's type, while the other two
 * stay empty. setColumns() comes first; rows then arrive through appendRow(), or through
 * growColumn() on each column followed by setRowCount(). get() and set() translate between this
 * storage and Value. Row and column numbers are not checked here, so callers must keep them in
 * range.
 */
#include "platform/grid/RowStore.h"

#include <cmath>

namespace dw {

void RowStore::setColumns(const std::vector<ColumnType> &types)
{
    // Must run before the columns are dropped: clear() needs their types and the old row count to
    // free the texts in row order.
    clear();
    m_columns.clear();
    m_columns.resize(types.size());
    for (size_t i = 0; i < types.size(); ++i)
        m_columns[i].type = types[i];
    m_rows = 0;
}

RowStore::~RowStore()
{
    clear();
}

void RowStore::clear()
{
    // Texts are freed row by row, in the order they were made: in column
    // order the frees jump across the heap and take several times as long.
    std::vector<std::vector<QString> *> texts;
    for (auto &c : m_columns)
        if (c.type == ColumnType::String && !c.texts.empty())
            texts.push_back(&c.texts);
    // Assigning a null QString releases the text while the vector itself stays. The size check
    // covers a column that holds fewer rows than m_rows says.
    for (size_t r = 0; r < size_t(m_rows); ++r)
        for (auto *t : texts)
            if (r < t->size())
                (*t)[r] = QString();
    for (auto &c : m_columns) {
        // Swapping with an empty vector gives the memory back; vector::clear() would keep the
        // capacity.
        std::vector<QString>().swap(c.texts);
        std::vector<qint64>().swap(c.ints);
        std::vector<double>().swap(c.reals);
    }
    m_rows = 0;
}

void RowStore::reserve(int rows)
{
    for (auto &c : m_columns) {
        if (c.type == ColumnType::String)
            c.texts.reserve(size_t(rows));
        else if (c.type == ColumnType::Real)
            c.reals.reserve(size_t(rows));
        else
            c.ints.reserve(size_t(rows));
    }
}

int RowStore::appendRow()
{
    for (auto &c : m_columns) {
        if (c.type == ColumnType::String)
            c.texts.emplace_back();
        else if (c.type == ColumnType::Real)
            c.reals.push_back(std::nan(""));
        else
            c.ints.push_back(NullInt);
    }
    // The count before the increment is the number of the new row.
    return m_rows++;
}

// Touches this column's vector and leaves m_rows alone, which is what lets different columns grow
// on different threads. A `rows` below the present size cuts the column.
void RowStore::growColumn(int column, int rows)
{
    Column &c = m_columns[size_t(column)];
    if (c.type == ColumnType::String)
        c.texts.resize(size_t(rows));
    else if (c.type == ColumnType::Real)
        c.reals.resize(size_t(rows), std::nan(""));
    else
        c.ints.resize(size_t(rows), NullInt);
}

Value RowStore::get(int row, int column) const
{
    const Column &c = m_columns[size_t(column)];
    // Texts and reals need no NULL test here: Value::string() turns a null QString into NULL, and
    // Value::real() does the same with NaN.
    switch (c.type) {
    case ColumnType::String:
        return Value::string(c.texts[size_t(row)]);
    case ColumnType::Real:
        return Value::real(c.reals[size_t(row)]);
    default:
        break;
    }
    const qint64 v = c.ints[size_t(row)];
    if (v == NullInt)
        return {};
    switch (c.type) {
    case ColumnType::Long:
        return Value::integer(v);
    case ColumnType::Decimal:
        return Value::decimal(db::Decimal::fromRaw(v));
    case ColumnType::Date:
        return Value::temporal(Type::Date, v);
    default:
        return Value::temporal(Type::DateTime, v);
    }
}

void RowStore::set(int row, int column, const Value &value)
{
    Column &c = m_columns[size_t(column)];
    if (c.type == ColumnType::String) {
        c.texts[size_t(row)] = value.isNull() ? QString() : value.toString();
        return;
    }
    if (c.type == ColumnType::Real) {
        c.reals[size_t(row)] = value.isNull() ? std::nan("") : value.toReal();
        return;
    }
    qint64 v = NullInt;
    if (!value.isNull()) {
        switch (c.type) {
        case ColumnType::Long:
            v = value.toInteger();
            break;
        case ColumnType::Decimal:
            v = value.toDecimal().raw();
            break;
        default:
            // msecs() returns the union's integer whatever the type, so a value that is not
            // temporal is stored as NULL instead.
            v = value.isTemporal() ? value.msecs() : NullInt;
            break;
        }
    }
    c.ints[size_t(row)] = v;
}

bool RowStore::isNull(int row, int column) const
{
    const Column &c = m_columns[size_t(column)];
    if (c.type == ColumnType::String)
        return c.texts[size_t(row)].isNull();
    if (c.type == ColumnType::Real)
        return std::isnan(c.reals[size_t(row)]);
    return c.ints[size_t(row)] == NullInt;
}

// Counts capacity, not size, since reserved room is held too. It visits each text, so the cost
// grows with the rows, and a buffer shared by several QStrings is counted once for each of them.
size_t RowStore::memoryBytes() const
{
    size_t n = 0;
    for (const auto &c : m_columns) {
        n += c.texts.capacity() * sizeof(QString) + c.ints.capacity() * sizeof(qint64) +
             c.reals.capacity() * sizeof(double);
        for (const auto &s : c.texts)
            if (!s.isNull())
                n += size_t(s.capacity()) * sizeof(QChar) + 16;
    }
    return n;
}

} // namespace dw
