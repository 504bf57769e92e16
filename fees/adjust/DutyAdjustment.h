#pragma once
// The save of an on-duty adjustment as one user action: the exam locked,
// under the lock the exam's tax month (nobody is placed once it is computed)
// and the fee states of the rows to remove (an audited or paid fee stays)
// read again, then the free pool and the on-duty rows written and committed
// together.
#include "fees/common/FeeWrites.h"

#include <optional>

namespace dw {
class Grid;
}

namespace fees {

// The refusal of placing anyone in an exam whose fees were taxed into a
// month: the fee window no longer lists the exam, so a person placed could
// never be paid.
inline const QString AdjustTaxedExam =
    QStringLiteral("该考试已核算税后劳务费，替换或增加的人员无法再核算劳务费，不能再替换或增加工作人员！");

// The fee state of a person's row as stored ("" for none); nullopt after a
// database error (sqlca holds it).
std::optional<QString> storedFeeState(db::Sqlca &sqlca, const QVariant &examId, const QVariant &xh);
// The refusal of removing a row whose fee the authority audited or paid: its
// fee stays in the tallies and the tax month. Empty when it may go.
QString paidFeeRefusal(const QString &state, qint64 xh, const QString &name);
// Whether the exam's fees were taxed into a month (kgs other than '0'):
// nobody added then can get a fee. nullopt after a database error.
std::optional<bool> examTaxed(db::Sqlca &sqlca, qint64 examId);

// Nobody on duty in the exam stays in its free pool: the exam's pool rows of
// people on duty go, under the exam's lock, in a short unit of their own.
core::WriteOutcome dropOnDutyFromPool(db::Sqlca &sqlca, qint64 examId);

// The save of both lists; on Done both lists' change marks are reset.
core::WriteOutcome saveDutyAdjustment(dw::Grid &duty, dw::Grid &free, qint64 examId);

} // namespace fees
