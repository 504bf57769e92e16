#pragma once
// The list of every exam plan on the clearing window's second page.
#include "platform/grid/GridDef.h"

namespace maintenance {

dw::GridDef d_ksjh();

} // namespace maintenance
