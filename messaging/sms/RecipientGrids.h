#pragma once
// The grids of the SMS window: the recipient list d_dxqf (tick, send status
// and the staff columns; nothing is written back) and the lookup list
// d_gzry_sj of the participation filter.
#include "platform/grid/GridDef.h"

#include <QString>

namespace messaging::sms {

dw::GridDef d_dxqf();
dw::GridDef d_gzry_sj();

// The recipient statement: every staff member joined to the own unit, by
// staff number; `ownUnit` limits it to the operator's unit (bound value).
QString recipientSelect(bool ownUnit);

inline const QString NotSent = QStringLiteral("未发送");

} // namespace messaging::sms
