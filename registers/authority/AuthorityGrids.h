#pragma once
// The exam authority's own record (d_xskq, with counts of the registered
// units and staff) and its departments and users (d_xskq_gly, without the
// built-in administrator '00').
#include "core/AppState.h"
#include "core/base/WriteOutcome.h"
#include "platform/grid/Grid.h"
#include "platform/grid/GridDef.h"

namespace registers {

dw::GridDef d_xskq();
dw::GridDef d_xskq_gly();

// The save of either grid: only the administrator writes (the grid is
// read-only for everyone else; a save that reaches here anyway writes
// nothing).
core::WriteOutcome saveAuthorityGrid(dw::Grid &grid, const core::AppState &app);

} // namespace registers
