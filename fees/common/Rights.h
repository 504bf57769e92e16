#pragma once
// What the operator may do in the on-duty and performance windows, from the
// role set at login. The windows ask here when they open and again before
// each write.
#include "core/AppState.h"

namespace fees {

// Only authority users adjust who is on duty during an exam.
bool mayAdjustDuty(const core::AppState &app);
// Only authority users audit the performance records.
bool mayAuditPerformance(const core::AppState &app);

} // namespace fees
