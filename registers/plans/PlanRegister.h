#pragma once
// The exam plans without widgets: the plan list d_ksjh with the counts of
// sites and staff of every plan, the plans an operator sees, the values of a
// new plan, the delete guards, the checks before a save and the reseed of an
// emptied plan table.
#include "registers/common/SaveCheck.h"

#include "core/AppState.h"
#include "platform/grid/Grid.h"
#include "platform/db/Transaction.h"

#include <QString>
#include <optional>

namespace db {
class Sqlca;
class Transaction;
}

namespace registers {

enum class PlanList {
    Current,  // the register: current plans
    Archived, // cancelling an archive: archived plans of every department
};

inline const QString PlanNameMessage = QStringLiteral("请输入考试名称（如：2015年普通高考）！");
inline const QString PlanDateMessage = QStringLiteral("请输入正确的开考时间(如：2015-06-07)！");
inline const QString PlanSessionsMessage = QStringLiteral("请填写最多场次(1-10)！");
inline const QString PlanNoRowMessage = QStringLiteral("请先选择需要删除的考试！");
inline const QString PlanHasSitesMessage = QStringLiteral("某些学校(单位)还在承办此项考试，不能删除！");
inline const QString PlanHasStaffMessage =
    QStringLiteral("已经聘用了工作人员，或者已经为这个考试推荐了工作人员，不能删除！");
// A changed plan another client archived, or whose archive it cancelled,
// since the list was read (%1: the plan's name).
inline const QString PlanArchivedMeanwhileMessage =
    QStringLiteral("考试“%1”已被其他用户归档，本次修改均未保存！请刷新后再试。");
inline const QString PlanUnarchivedMeanwhileMessage =
    QStringLiteral("考试“%1”的归档已被其他用户取消，本次修改均未保存！请刷新后再试。");

// d_ksjh: ks_id, ksmc, kksj, cc, sq, the counts kds, yp, dp, then dm and gd;
// ordered by number; writes t_ksjh.
dw::GridDef d_ksjh();

// Sets the rows and the department list for the operator: current plans
// (every department's for the administrator and for unit users, the own
// department's for other authority users) or the archived plans of all.
void setPlanScope(dw::Grid &grid, const core::AppState &app, PlanList list);

// A new plan is current, not open to applications, and published by the
// operator's department ("00" when a unit user adds it).
void presetNewPlan(dw::Grid &grid, int row, const core::AppState &app);

// Why the row may not leave the grid, from the counts read with the list;
// empty when it may.
QString planDeleteRefusal(const dw::Grid &grid, int row);

// The first new or changed plan that cannot be stored: no name, no date, or
// a session count outside 1 to 10.
struct PlanProblem {
    int row = 0;
    QString column;
    QString message;
};
std::optional<PlanProblem> planProblem(const dw::Grid &grid);

// The checks just before the grid writes: the operator's right, then, inside
// the write transaction and under each plan's exam lock, the delete guards
// read again from the database.
SaveCheck planSaveCheck(db::Transaction &tx, const dw::Grid &grid, const core::AppState &app, PlanList list);
// The save of the plan list: those checks and the grid's writes in one unit.
core::WriteOutcome savePlans(dw::Grid &grid, const core::AppState &app, PlanList list);

// With no plan left in the table, the next plan added gets number 1. False on
// a database error (sqlca holds it; nothing was changed).
bool reseedPlansIfEmpty(db::Sqlca &sqlca);

} // namespace registers
