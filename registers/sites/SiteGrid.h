#pragma once
// The sites of an exam without widgets: the grid d_kskc with the staff
// placed at every site, the session count of the exam and the layout of the
// session columns it gives, the zeroing of unused sessions, the delete guard
// and the checks before a save.
#include "registers/common/SaveCheck.h"

#include "core/AppState.h"
#include "platform/grid/Grid.h"
#include "platform/db/Transaction.h"

#include <array>
#include <optional>

namespace db {
class Sqlca;
class Transaction;
}

namespace registers {

inline const QString SiteMessage = QStringLiteral("请选择承办此项考试的学校(单位)!");
inline const QString InvigilatorsMessage = QStringLiteral("请输入正确的监考员人数(2-3人)！");
inline const QString ReserveMessage = QStringLiteral("请输入正确的考场数(0-99个)！");
inline const QString RoomsMessage = QStringLiteral("请输入正确的考场数(0-998个)！");
inline const QString SiteNoRowMessage = QStringLiteral("请先选择需要删除的考点！");
inline const QString SiteHasStaffMessage = QStringLiteral("该考点已经选聘了工作人员，不能删除！");
inline const QString SiteUnitHasStaffMessage = QStringLiteral("该考点已经选聘了工作人员，不能更换为其他单位！");

constexpr int Sessions = 10;

// d_kskc: gzdwdm, jky, byjk, kc1 … kc10, ks_id and the count ry; writes
// t_kdsz by ks_id and gzdwdm.
dw::GridDef d_kskc();
// Points the grid at the exam (bound) and the site list at the units that may
// be sites; reads neither.
void setSiteExam(dw::Grid &grid, qint64 ksId);

// Where the session columns stand, in the layout units of the site list:
// which sessions show, the place of the staff count and the end of the rule
// across the top of the totals.
struct SessionLayout {
    std::array<bool, Sessions> visible{};
    int ryX = 3639;
    int lineX2 = 3899;
    friend bool operator==(const SessionLayout &, const SessionLayout &) = default;
};
// Every session shown, the staff count at its design place.
SessionLayout designLayout();
// The place of session n's heading, column and total (n from 1).
int sessionX(int n);
// The layout after choosing an exam of `cc` sessions: sessions 1 to cc shown
// and the staff count right after them; any count outside 1 to 10 (or none)
// keeps the sessions of `current`.
SessionLayout fitSessions(const SessionLayout &current, std::optional<qint64> cc);

// The exam's session count: nullopt when the plan or its count is missing;
// false in `ok` on a database error (sqlca holds it).
std::optional<qint64> readSessionCount(db::Sqlca &sqlca, qint64 ksId, bool *ok);
// Sets the rooms of the sessions after the exam's last to 0 in every row (a
// count outside 1 to 9 sets nothing). The rows change like edits, to be
// written with the next save.
void zeroUnusedSessions(dw::Grid &grid, std::optional<qint64> cc);

// Why the row may not leave the grid, from the staff count read with the
// rows; empty when it may.
QString siteDeleteRefusal(const dw::Grid &grid, int row);
// Why a stored row may not take another unit `data`, from the staff count
// read with the rows: its staff would stay at a unit that is no site of the
// exam. Empty when it may (a new row, no staff, or its own unit again).
QString siteUnitChangeRefusal(const dw::Grid &grid, int row, const QString &data);
// The checks just before the grid writes: the operator's right, a site in
// every new or changed row, then, inside the write transaction and under the
// exam's lock, the staff of every site being deleted or given another unit
// counted again.
SaveCheck siteSaveCheck(db::Transaction &tx, const dw::Grid &grid, const core::AppState &app);
// The save of the site list: those checks and the grid's writes in one unit.
core::WriteOutcome saveSites(dw::Grid &grid, const core::AppState &app);

} // namespace registers
