#pragma once
// What the operator may do with exam plans, their archive and their sites,
// from the role set at login. The windows ask when they open and again
// before each write.
#include "core/AppState.h"

#include <QString>

namespace registers {

// Authority users add, change and delete plans, set sites and archive exams;
// unit and site users only look at the plans.
bool mayEditPlans(const core::AppState &app);
bool mayEditSites(const core::AppState &app);
bool mayArchive(const core::AppState &app);
// Only the built-in administrator returns an archived plan to the current ones.
bool mayCancelArchive(const core::AppState &app);

// The department whose plans an authority operator works on: empty for the
// administrator (every department), else the operator's own code.
QString planDepartment(const core::AppState &app);

inline const QString NoPlanRight = QStringLiteral("您没有修改考试任务的权限！");
inline const QString NoSiteRight = QStringLiteral("您没有设置考点和考场的权限！");
inline const QString NoArchiveRight = QStringLiteral("您没有归档考试数据的权限！");
inline const QString NoCancelArchiveRight = QStringLiteral("只有系统管理员才能取消考试任务的归档！");

} // namespace registers
