#pragma once
// What the operator may do in the on-duty, performance and fee windows, from the
// role set at login. The windows ask here when they open and again before
// each write.
#include "core/AppState.h"

#include <QString>

namespace fees {

// Only authority users adjust who is on duty during an exam.
bool mayAdjustDuty(const core::AppState &app);
// Only authority users audit the performance records.
bool mayAuditPerformance(const core::AppState &app);
// Only authority users audit the sites' fees and tally the fees per exam.
bool mayAuditFees(const core::AppState &app);

inline const QString NoFeeAuditRight = QStringLiteral("只有考试管理机构的用户才能审核劳务费！");
inline const QString NoFeeTallyRight = QStringLiteral("只有考试管理机构的用户才能统计考试劳务费！");

// Who accounts labour fees: an authority user, or a site user with the unit's code.
bool mayAccountFees(const core::AppState &app);
// Authority users keep the fees of every site, a site user those of the own
// site only.
bool mayKeepSiteFees(const core::AppState &app, const QString &site);
// Only authority users change the fee standards.
bool mayEditFeeStandards(const core::AppState &app);

} // namespace fees
