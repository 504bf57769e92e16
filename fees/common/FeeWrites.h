#pragma once
// The writes of a site's fee rows, each one whole user action: it takes the
// site's lock, reads again under it every guard that allows the write (the
// exam's tax month, the fee states, the stored amounts), writes, counts what
// it wrote, commits and says what happened; and the save of the fee
// standards those fees are computed from. The windows turn the outcome into
// their message.
#include "core/base/WriteOutcome.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"

#include <QString>
#include <optional>
#include <vector>

namespace dw {
class Grid;
}

namespace fees {

// A fee write's outcome is the outcome of every user action that writes.
using FeeWriteResult = core::WriteResult;
using FeeWriteOutcome = core::WriteOutcome;

inline FeeWriteOutcome feeOutcome(FeeWriteResult r, const QString &refusal = {}, bool shown = false)
{
    return core::writeOutcome(r, refusal, shown);
}

// The refusal of every change of fees, deductions or fee states of an exam
// whose tax month is computed.
inline const QString TaxedExamText =
    QStringLiteral("这项考试的劳务费已经计算了个人所得税，劳务费、代扣餐费和审核情况都不能再修改！"
                   "如需修改，请先由财务人员清除该月份的计税数据。");

// A guard read under the lock: a statement giving one whole number, the
// number it must give for the write to go on, and the sentence otherwise.
struct FeeGuard {
    QString sql;
    db::Params params;
    qint64 expected = 0;
    QString refusal;
};
// The exam's tax month is not computed (kgs '0').
FeeGuard untaxedExam(qint64 ksId);
// Reads the guards in order: the refusal of the first that does not hold,
// empty when all hold; nullopt after a database error.
std::optional<QString> firstFailedGuard(db::Sqlca &sqlca, const std::vector<FeeGuard> &guards);
// The guard as one statement that fails (division by zero) unless it holds,
// for a batch sent in one go.
QString failingGuardStatement(const FeeGuard &guard);

// The moves of a site's fee state, every row of the exam's site in the
// from-state moving at once.
enum class FeeMove {
    Submit,      // '0' → '1', the site's submission
    Withdraw,    // '1' → '0', its cancellation, refused once a row is audited
    Audit,       // '1' → '2', the authority's audit
    CancelAudit, // '2' → '1', its cancellation
};
// The move, with the list's own pending edits (the remarks of the audit
// list) written first in the same transaction. Refused when the exam's tax
// month is computed, when a withdrawal finds a row audited, and when a row
// to submit or audit holds a fee that may not be paid (none computed, a
// figure below zero, a deduction larger than the fee), naming the person.
core::WriteOutcome moveSiteFees(dw::Grid &list, qint64 ksId, const QString &site, FeeMove move);

// The end of a list's save, its transaction begun and its locks and guards
// taken: writes the list's changes, commits and resets its change marks.
// Failed (Busy for a row held too long) with `shown` when the list keeps its
// own error, which the caller shows once the unit has ended (a
// dw::KeptShown made before its Transaction); nothing is stored unless Done
// (the marks stay, so that the list can be saved again).
core::WriteOutcome commitList(dw::Grid &list, db::Transaction &tx);

// A list of a site's staff rows whose guards are in its update (each row
// found by its key and the values as read: the audit remarks, the
// performance records and their audit), written under the site's lock.
core::WriteOutcome saveSiteList(dw::Grid &list, qint64 ksId, const QString &site);
// The fee standards (t_lwfbz) as the standards list holds them.
core::WriteOutcome saveFeeStandards(dw::Grid &standards);

// What a withdrawal is told once the authority audited a row.
inline const QString AuditedAlreadyText = QStringLiteral("考试管理机构已经审核，考点现阶段无法取消审核！");

} // namespace fees
