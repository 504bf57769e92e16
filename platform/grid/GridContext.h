#pragma once
// How expressions see a grid: columns and computed fields by storage row,
// aggregates over the rows in view (or the rows of a group), getrow() as the
// place in view and currentrow() as the grid's current row.
#include "platform/grid/Expression.h"

namespace dw {

class Grid;

class GridContext : public Context {
public:
    explicit GridContext(const Grid &grid) : m_grid(grid) {}
    Value value(int column, int row) const override;
    const QString *text(int column, int row) const override;
    std::span<const int> rows(const Scope &scope, int row) const override;
    qint64 rowNumber(int row) const override;
    qint64 currentRow() const override;

private:
    const Grid &m_grid;
    mutable int m_depth = 0;
};

// The same, with one cell of one row read as a value being typed.
class TypingContext : public Context {
public:
    TypingContext(const Context &base, int row, int column, const Value &value, const QString &text)
        : m_base(base), m_row(row), m_column(column), m_value(value), m_text(text)
    {
    }
    Value value(int column, int row) const override
    {
        return column == m_column && row == m_row ? m_value : m_base.value(column, row);
    }
    const QString *text(int column, int row) const override
    {
        if (column == m_column && row == m_row)
            return m_value.isString() ? &m_value.stringRef() : nullptr;
        return m_base.text(column, row);
    }
    std::span<const int> rows(const Scope &scope, int row) const override { return m_base.rows(scope, row); }
    qint64 rowNumber(int row) const override { return m_base.rowNumber(row); }
    qint64 currentRow() const override { return m_base.currentRow(); }
    QString editText() const override { return m_text; }

private:
    const Context &m_base;
    int m_row, m_column;
    const Value &m_value;
    const QString &m_text;
};

} // namespace dw
