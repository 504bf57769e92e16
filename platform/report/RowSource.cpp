/*
 * Keeps report rows in memory as a rectangle: each addRow() overload brings its row to exactly as
 * many cells as there are columns. That is why setValue(), value() and text() need only check the
 * row and column numbers before they index the vectors directly.
 */
#include "platform/report/RowSource.h"

namespace rpt {

int RowSource::column(QStringView name) const
{
    for (int c = 0, n = columnCount(); c < n; ++c)
        if (name.compare(columnName(c), Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

TableRows::TableRows(const QStringList &columns) : m_columns(columns), m_names(columns) {}

void TableRows::addRow(std::initializer_list<QVariant> values)
{
    addRow(QVariantList(values));
}

void TableRows::addRow(const QVariantList &values)
{
    std::vector<dw::Value> row;
    row.reserve(size_t(m_columns.size()));
    // With three columns, two values leave the third cell a default dw::Value, and a fourth value
    // is dropped.
    for (int c = 0; c < m_columns.size(); ++c)
        row.push_back(c < values.size() ? dw::Value::fromVariant(values[c]) : dw::Value());
    m_rows.push_back(std::move(row));
}

void TableRows::addRow(std::vector<dw::Value> values)
{
    values.resize(size_t(m_columns.size()));
    m_rows.push_back(std::move(values));
}

void TableRows::setValue(int row, int column, dw::Value value)
{
    if (row >= 0 && row < rowCount() && column >= 0 && column < columnCount())
        m_rows[size_t(row)][size_t(column)] = std::move(value);
}

dw::Value TableRows::value(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return m_rows[size_t(row)][size_t(column)];
}

const QString *TableRows::text(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    // A reference, not a copy: the returned pointer leads to the stored text, so it must not be
    // kept past a change of the cell.
    const dw::Value &v = m_rows[size_t(row)][size_t(column)];
    return v.isString() ? &v.stringRef() : nullptr;
}

} // namespace rpt
