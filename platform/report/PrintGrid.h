#pragma once
// Printing a grid as it stands: the windows' print buttons call printGrid().
// The grid prints as a plain paged report: its shown columns at their widths
// under their header texts, repeated at the top of every page; the rows in
// view in the order shown, check boxes as √ (ticked) or ×; the grid's
// summary line after the last row; and
// "第 n 页，共 m 页" centred at the foot of every sheet.
//
// Every column reaches the paper. The paper is the printer set-up's, upright
// when the columns fit across it, else on its side. Columns too wide for the
// paper on its side shrink to fit, text and rows alike, down to 70% (7-point
// text). Wider still, they print at 70% in panels: each page of rows goes out
// on as many sheets as it takes, one after another, each sheet repeating the
// key columns (the grid's key columns, or its first column when none is
// shown) at its left and then continuing with the next columns that fit.
#include "platform/report/Printing.h"
#include "platform/report/Report.h"

namespace dw {
class Grid;
}

namespace rpt {

// Turns the paper of `d` (the printer set-up's) upright when `width` layout
// units fit across it between the margins, else on its side; returns the
// room across.
double fitPaper(ReportDef &d, double width);

// The report printGrid() prints (a window may adjust it before printing).
// The title names the print job; by default the grid definition's title.
Report gridReport(const dw::Grid &grid, const QString &title = {});

PrintResult printGrid(const dw::Grid &grid, const PrintOptions &options = {}, const QString &title = {});
bool printGridToPdf(const dw::Grid &grid, const QString &path, QString *error = nullptr);

} // namespace rpt
