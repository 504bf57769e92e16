#pragma once
// How the invigilator groups (d_jky_ap) stand on screen: one row per group,
// the site and the group number over its whole height, and for each of the
// positions 甲, 乙 and 丙 a block of three lines (number, name and gender; own
// unit; telephone), with the counts of filled positions, men, women and empty
// positions under the rows.
#include "platform/grid/BandLayout.h"
#include "platform/report/Report.h"

namespace dw {
class BandView;
class Grid;
} // namespace dw

namespace staffing {

dw::BandLayout groupBands();
// The same on screen: the view may widen it to its whole width, and each
// member's name takes the room its number and gender do not need there.
dw::BandLayout groupScreenBands();

// Shows the third position or not: its heading and cells, the rule's end, and
// the empty-position count over two (q_2) or three (q_3) positions.
void showThirdPosition(dw::BandView &view, bool three);

// The groups on paper as the view shows them: its bands as they stand (the
// third position shown or not) over the groups in view, the group's name and
// unit lines as tall as its longest member name and unit need.
rpt::Report groupsReport(const dw::Grid &groups, const dw::BandLayout &bands, const QString &title);

} // namespace staffing
