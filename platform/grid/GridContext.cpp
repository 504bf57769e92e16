/*
 * Answers what expressions ask about a grid by reading its store and primary buffer directly. Rows
 * come in as storage rows, and positionOf() turns them into places in view where order matters. A
 * computed field's expression is evaluated against this same context, so it can re-enter value().
 */
#include "platform/grid/GridContext.h"
#include "platform/grid/Grid.h"

namespace dw {

Value GridContext::value(int column, int row) const
{
    const int columns = int(m_grid.m_def.columns.size());
    if (column < columns)
        return m_grid.m_store.get(row, column);
    // A computed field; a field that ends up reading itself gives NULL.
    if (m_depth > 16)
        return {};
    ++m_depth;
    Value v = m_grid.m_compiled[size_t(column)].value.evaluate(*this, row);
    --m_depth;
    return v;
}

const QString *GridContext::text(int column, int row) const
{
    // Only a stored String column has text to lend in place; for the rest, null leaves the caller
    // with value().
    if (column < int(m_grid.m_def.columns.size()) && m_grid.m_store.type(column) == ColumnType::String)
        return &m_grid.m_store.text(row, column);
    return nullptr;
}

std::span<const int> GridContext::rows(const Scope &scope, int row) const
{
    const std::vector<int> &primary = m_grid.m_primary;
    // A group number outside 1..n falls back to all rows in view.
    if (scope.kind != Scope::Group || scope.group < 1 || scope.group > int(m_grid.m_def.groups.size()))
        return primary;
    const int at = m_grid.positionOf(row);
    // A row not in the primary buffer belongs to no run.
    if (at < 0)
        return {};
    // Rows of the group: the run around `row` that agrees on the columns of
    // groups 1 .. n.
    std::vector<int> columns;
    for (int g = 0; g < scope.group; ++g)
        for (const QString &name : m_grid.m_def.groups[size_t(g)]) {
            const int c = m_grid.m_def.columnIndex(name);
            if (c >= 0)
                columns.push_back(c);
        }
    auto same = [&](int a, int b) {
        for (int c : columns)
            if (!m_grid.m_store.get(a, c).same(m_grid.m_store.get(b, c)))
                return false;
        return true;
    };
    size_t first = size_t(at), last = size_t(at);
    // Only neighbours are compared, so equal keys split by other rows form separate groups: with A
    // A B A, the first row's run is 2 rows.
    while (first > 0 && same(primary[first - 1], row))
        --first;
    while (last + 1 < primary.size() && same(primary[last + 1], row))
        ++last;
    return std::span<const int>(primary.data() + first, last - first + 1);
}

qint64 GridContext::rowNumber(int row) const
{
    // A row out of view has position -1 and so gives 0, "no row".
    return m_grid.positionOf(row) + 1;
}

qint64 GridContext::currentRow() const
{
    return m_grid.m_current;
}

} // namespace dw
