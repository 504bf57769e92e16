#pragma once
// The shared drop-down definitions through which grids show a name for a code
// (the column stores the code, the cell shows the name):
//
//   dw::text("gzdwdm", 9).header("工作单位").dropDown(core::dddw::d_gzdw_lb(), "gzdwdm", "gzdwmc")
//
// A window that needs another list replaces the child grid's SELECT through
// Grid::getChild() before retrieving it.
#include "platform/grid/GridDef.h"

#include <memory>

namespace core::dddw {

using Definition = std::shared_ptr<const dw::GridDef>;

// Work units: gzdwdm, gzdwmc of t_gzdw, by unit type and code.
Definition d_gzdw_lb();
// Sexes: the t_dmlb list 'xb' as xbdm, dmsm, by code.
Definition d_xb_lb();
// Posts: gzgwdm, gzgwmc of t_gzgw, by code.
Definition d_gwdm_lb();
// Bank branches: khh_xh, khh_mc of t_khh, by code.
Definition d_khhdm_lb();
// Unit types: dwlxdm, dwlx of t_dwlx, by code (the dropped rows show both).
Definition d_dwlx_lb();
// Exam plans: ks_id, ksmc of t_ksjh, by number.
Definition d_ksjh_lb();
// Posts one can be recommended for: t_gzgw without '00' (any post), by code.
Definition d_gwdm_lb2();
// Audit marks: the t_dmlb list 'shdm' as sh, dmsm, by code.
Definition d_shdm_lb();

} // namespace core::dddw
