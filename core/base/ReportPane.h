#pragma once
// A report on screen in print preview: the rows of a grid (as its filter and
// sort leave them) laid out by a report definition. The pane follows the
// grid: a retrieval, filter or sort shows at once. Export saves the grid's
// rows in view in a format the user picks; print sends the pages to the
// application's printer.
#include "platform/grid/Grid.h"
#include "platform/report/PreviewWidget.h"
#include "platform/report/Report.h"

namespace core {

class ReportPane : public rpt::PreviewWidget {
    Q_OBJECT
public:
    ReportPane(dw::Grid &grid, rpt::ReportDef def, const QString &title, QWidget *parent = nullptr);

    dw::Grid &grid() const { return m_grid; }
    rpt::Report &report() { return m_report; }
    const rpt::Report &report() const { return m_report; }

    // Asks for a file and its format and writes the rows in view: 1 written,
    // 0 cancelled, -1 failed (a message says so).
    int exportRows();
    void print();

private:
    dw::Grid &m_grid;
    rpt::Report m_report;
};

} // namespace core
