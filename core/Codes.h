#pragma once
// Coded values of the database that several subsystems test: the two fixed
// posts and the code lists of t_dmlb that come with the set-up. The schema
// scripts (platform/db/schema/) name every column's values; a subsystem's own
// codes live beside its code (fee states: fees/lwf/FeeList.h, session marks:
// draw/marks/SessionMarks.h, user types: core/AppState.h).
#include <QString>

namespace core {

// Posts (t_gzgw.gzgwdm; the post columns gzgwdm, kpgw1 and kpgw2).
namespace post {
inline const QString Any = QStringLiteral("00");         // 任意岗位; in a post filter: every post
inline const QString Invigilator = QStringLiteral("01"); // 监考员
} // namespace post

// Gender (t_gzry.xbdm; list 'xb').
namespace gender {
inline const QString Male = QStringLiteral("1");   // 男
inline const QString Female = QStringLiteral("2"); // 女
} // namespace gender

// Audit marks of a proposal (t_ksry_tj.sh) and of an evaluation (t_ksry.sh);
// list 'shdm'.
namespace audit {
inline const QString NotAudited = QStringLiteral("0"); // 未审核
inline const QString Passed = QStringLiteral("1");     // 审核通过
inline const QString Failed = QStringLiteral("2");     // 审核未通过
} // namespace audit

// Duty states (t_ksry.gzzt; list 'gzzt'). An empty state counts as on duty.
namespace duty {
inline const QString OnDuty = QStringLiteral("0"); // 正常履职
inline const QString Leave = QStringLiteral("1");  // 请假
inline const QString Absent = QStringLiteral("2"); // 缺勤
} // namespace duty

} // namespace core
