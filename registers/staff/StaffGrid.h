#pragma once
// The staff grid d_gzry_yh of the staff register: the 14 columns of t_gzry
// in the order of the import and export files.
#include "platform/grid/GridDef.h"

namespace registers {

// A person is stored only with the unit the person works in.
inline const QString StaffUnitMessage = QStringLiteral("请选择工作单位！");

dw::GridDef d_gzry_yh();

} // namespace registers
