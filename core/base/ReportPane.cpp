/*
 * Joins a grid to a print preview: the report draws its rows through GridRows, and the grid's
 * reloaded signal refreshes the pages. The pane keeps only a reference to the grid, so the grid
 * must outlive it.
 */
#include "core/base/ReportPane.h"

#include "platform/report/GridRows.h"
#include "platform/report/Printing.h"

namespace core {

ReportPane::ReportPane(dw::Grid &grid, rpt::ReportDef def, const QString &title, QWidget *parent)
    : PreviewWidget(parent), m_grid(grid), m_report(std::move(def), std::make_shared<rpt::GridRows>(grid))
{
    m_report.setTitle(title);
    setReport(&m_report);
    connect(&m_grid, &dw::Grid::reloaded, this, &ReportPane::refresh);
}

int ReportPane::exportRows()
{
    return m_grid.saveAs(this);
}

void ReportPane::print()
{
    rpt::PrintOptions options;
    options.parent = this;
    rpt::print(m_report, options);
}

} // namespace core
