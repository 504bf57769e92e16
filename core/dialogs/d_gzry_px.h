#pragma once
// d_gzry_px: the template of the staff columns that the sort dialog offers.
// It is never shown; its first staff row joined to the unit is all it reads.
#include "platform/grid/GridDef.h"

#include <memory>

namespace core::dialogs {

std::shared_ptr<const dw::GridDef> d_gzry_px();

// The grid definition of that name whose columns the sort dialog offers;
// null for a name it does not know.
std::shared_ptr<const dw::GridDef> sortTemplate(const QString &name);

} // namespace core::dialogs
