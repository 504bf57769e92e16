#pragma once
// Printing a grid shown in a band layout (dw::BandView): the paper shows what
// the screen shows. The header band stands at the top of every page, one
// detail band per row in view (in the order shown), the summary band once
// after the last row, and "第 n 页，共 m 页" centred at the foot of every
// page. Objects hidden in the layout and moved line ends print as they stand;
// columns show their cells as the grid shows them, summaries their formatted
// values over the rows in view. The paper is the printer set-up's, upright
// when the bands fit across it, else on its side.
//
//   rpt::print(rpt::bandReport(groups, dw_2->bands(), "监考员安排表"), options);
#include "platform/grid/BandLayout.h"
#include "platform/report/Printing.h"
#include "platform/report/Report.h"

namespace dw {
class Grid;
}

namespace rpt {

Report bandReport(const dw::Grid &grid, const dw::BandLayout &bands, const QString &title = {});

} // namespace rpt
