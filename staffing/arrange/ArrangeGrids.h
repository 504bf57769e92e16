#pragma once
// The grids of the manual arrangement: d_jky_ap, one row per invigilator
// group of an exam's sites with the members of positions 1 to 3 (甲, 乙, 丙;
// display only, never saved), and d_ksry_ap, the exam's audited invigilators,
// whose site, group and position the window saves.
#include "platform/grid/GridDef.h"

namespace staffing::arrange {

// (The allocation's own hidden pool has the same name in staffing.)
dw::GridDef d_jky_ap();
dw::GridDef d_ksry_ap();

} // namespace staffing::arrange
