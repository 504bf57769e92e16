#pragma once
// Printing a grid as it stands: the windows' print buttons call printGrid().
// The grid prints as a plain paged report: its shown columns at their widths
// under their header texts, repeated at the top of every page; the rows in
// view in the order shown; the grid's summary line after the last row; and
// "第 n 页，共 m 页" at the foot of every page. The paper is the printer
// set-up's, turned to landscape when the columns are too wide to stand upright.
#include "platform/report/Printing.h"
#include "platform/report/Report.h"

namespace dw {
class Grid;
}

namespace rpt {

// The report printGrid() prints (a window may adjust it before printing).
// The title names the print job; by default the grid definition's title.
Report gridReport(const dw::Grid &grid, const QString &title = {});

PrintResult printGrid(const dw::Grid &grid, const PrintOptions &options = {}, const QString &title = {});
bool printGridToPdf(const dw::Grid &grid, const QString &path, QString *error = nullptr);

} // namespace rpt
