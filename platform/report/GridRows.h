#pragma once
// The rows in view of a grid (its primary buffer, filtered and sorted as the
// grid shows them) as the rows of a report. Cells show as the grid shows them
// (code tables, drop-down lists, display formats) unless the report object
// has a format of its own. The grid must outlive the reports that read it.
#include "platform/datawindow/Grid.h"
#include "platform/report/RowSource.h"

namespace rpt {

class GridRows : public RowSource {
public:
    explicit GridRows(const dw::Grid &grid) : m_grid(grid) {}

    int rowCount() const override { return m_grid.rowCount(); }
    int columnCount() const override { return m_grid.fieldCount(); }
    QString columnName(int column) const override { return m_grid.fieldName(column); }
    dw::Value value(int row, int column) const override { return m_grid.item(row + 1, column); }
    std::optional<QString> displayText(int row, int column) const override
    {
        return m_grid.displayText(row + 1, column);
    }
    qint64 currentRow() const override { return m_grid.currentRow(); }
    int column(QStringView name) const override { return m_grid.columnIndex(name); }

    const dw::Grid &grid() const { return m_grid; }

private:
    const dw::Grid &m_grid;
};

} // namespace rpt
