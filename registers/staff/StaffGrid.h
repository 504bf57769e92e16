#pragma once
// The staff grid d_gzry_yh of the staff register: the 14 columns of t_gzry
// in the order of the import and export files.
#include "platform/grid/GridDef.h"

namespace registers {

dw::GridDef d_gzry_yh();

} // namespace registers
