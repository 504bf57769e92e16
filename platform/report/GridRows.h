#pragma once
// The rows in view of a grid (its primary buffer, filtered and sorted as the
// grid shows them) as the rows of a report. Cells show as the grid shows them
// (code tables, drop-down lists, display formats) unless the report object
// has a format of its own. A grid given by reference must outlive the reports
// that read it; one given by shared pointer (the rows a nested report
// retrieves for itself) is kept alive by them.
#include "platform/grid/Grid.h"
#include "platform/report/RowSource.h"

#include <functional>
#include <memory>

namespace rpt {

class GridRows : public RowSource {
public:
    explicit GridRows(const dw::Grid &grid) : m_grid(grid) {}
    explicit GridRows(std::shared_ptr<const dw::Grid> grid) : m_owned(std::move(grid)), m_grid(*m_owned) {}

    int rowCount() const override { return m_grid.rowCount(); }
    int columnCount() const override { return m_grid.fieldCount(); }
    QString columnName(int column) const override { return m_grid.fieldName(column); }
    dw::Value value(int row, int column) const override { return m_grid.item(row + 1, column); }
    std::optional<QString> displayText(int row, int column) const override
    {
        return m_grid.displayText(row + 1, column);
    }
    qint64 currentRow() const override { return m_noCurrentRow ? 0 : m_grid.currentRow(); }
    // No row is current for the report (a print shows no selection colour).
    void dropCurrentRow() { m_noCurrentRow = true; }
    int column(QStringView name) const override { return m_grid.columnIndex(name); }

    const dw::Grid &grid() const { return m_grid; }

private:
    std::shared_ptr<const dw::Grid> m_owned;
    const dw::Grid &m_grid;
    bool m_noCurrentRow = false;
};

// A code-to-name lookup for a report column (Object::withLookup) from the
// rows of a list grid (d_gzdw_lb, d_ksjh_lb ...) as they are now: the name in
// `displayColumn` of the row whose `dataColumn` holds the code; a code not in
// the list shows as itself.
std::function<QString(const dw::Value &)> lookupIn(const dw::Grid &list, QStringView dataColumn,
                                                   QStringView displayColumn);

} // namespace rpt
