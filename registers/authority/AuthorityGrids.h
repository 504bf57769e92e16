#pragma once
// The exam authority's own record (d_xskq, with counts of the registered
// units and staff) and its departments and users (d_xskq_gly, without the
// built-in administrator '00').
#include "platform/grid/GridDef.h"

namespace registers {

dw::GridDef d_xskq();
dw::GridDef d_xskq_gly();

} // namespace registers
