#include "fees/adjust/DutyAdjustment.h"

#include "fees/lwf/FeeList.h"
#include "core/base/ActionUnit.h"
#include "platform/db/ExamLock.h"
#include "platform/grid/Grid.h"

namespace fees {

namespace {

// Whether the list holds rows not yet stored (people placed).
bool holdsNewRows(const dw::Grid &duty)
{
    for (dw::Buffer b : {dw::Buffer::Primary, dw::Buffer::Filtered}) {
        const int rows = b == dw::Buffer::Primary ? duty.rowCount() : duty.filteredCount();
        for (int r = 1; r <= rows; ++r) {
            const dw::RowStatus status = duty.rowStatus(r, b);
            if (status == dw::RowStatus::New || status == dw::RowStatus::NewModified)
                return true;
        }
    }
    return false;
}

} // namespace

std::optional<QString> storedFeeState(db::Sqlca &sqlca, const QVariant &examId, const QVariant &xh)
{
    const auto v = sqlca.scalar(QStringLiteral("SELECT lwfsh FROM t_ksry WHERE ks_id = ? AND xh = ?"), {examId, xh});
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    return v && !v->isNull() ? v->toString().trimmed() : QString();
}

QString paidFeeRefusal(const QString &state, qint64 xh, const QString &name)
{
    QString stateName;
    if (state == lwf::Audited)
        stateName = QStringLiteral("考区已审核");
    else if (state == lwf::Paid)
        stateName = QStringLiteral("已转账");
    else
        return {};
    return QStringLiteral("%1（编号 %2）的劳务费%3，不允许删除！").arg(name.trimmed()).arg(xh).arg(stateName);
}

std::optional<bool> examTaxed(db::Sqlca &sqlca, qint64 examId)
{
    const FeeGuard g = untaxedExam(examId);
    const auto n = sqlca.scalar(g.sql, g.params);
    if (!n || sqlca.sqlcode < 0)
        return std::nullopt;
    return n->toLongLong() != g.expected;
}

core::WriteOutcome dropOnDutyFromPool(db::Sqlca &sqlca, qint64 examId)
{
    core::ActionUnit tx(sqlca);
    if (!tx.ok())
        return tx.stop();
    if (!db::lockExam(tx, examId)
        || !sqlca.run(QStringLiteral("DELETE FROM t_ksry_tj WHERE ks_id = ? AND xh IN "
                                     "(SELECT xh FROM t_ksry WHERE ks_id = ?)"),
                      {examId, examId}))
        return core::failureOutcome(sqlca);
    const int rows = int(sqlca.sqlnrows);
    if (!tx.commit())
        return core::failureOutcome(sqlca);
    return core::doneOutcome(rows);
}

core::WriteOutcome saveDutyAdjustment(dw::Grid &duty, dw::Grid &free, qint64 examId)
{
    db::Sqlca &sqlca = duty.sqlca();
    // Both lists are one unit of work: the people placed leave the free pool
    // exactly when their on-duty rows are written.
    const dw::KeptShown told({&free, &duty}); // the lists' errors, once the unit has ended
    core::ActionUnit tx(sqlca);
    if (!tx.ok())
        return tx.stop();
    if (!db::lockExam(tx, examId))
        return core::failureOutcome(sqlca);
    // The exam's tax month, read again under the lock: once it is computed
    // nobody placed could be paid a fee.
    if (holdsNewRows(duty)) {
        const auto taxed = examTaxed(sqlca, examId);
        if (!taxed)
            return core::failureOutcome(sqlca);
        if (*taxed)
            return core::writeOutcome(core::WriteResult::Refused, AdjustTaxedExam);
    }
    // The fee states of the rows to delete, read again under the lock: an
    // audit or payment since the removal keeps the row.
    for (int r = 1; r <= duty.deletedCount(); ++r) {
        const dw::RowStatus status = duty.rowStatus(r, dw::Buffer::Deleted);
        if (status == dw::RowStatus::New || status == dw::RowStatus::NewModified)
            continue;
        const auto fee = storedFeeState(sqlca, duty.item(r, u"ks_id", dw::Buffer::Deleted).toVariant(),
                                        duty.item(r, u"xh", dw::Buffer::Deleted).toVariant());
        if (!fee)
            return core::failureOutcome(sqlca);
        const dw::Value name = duty.item(r, u"xm", dw::Buffer::Deleted);
        const QString refusal = paidFeeRefusal(*fee, duty.item(r, u"xh", dw::Buffer::Deleted).toInteger(),
                                               name.isNull() ? QString() : name.toString());
        if (!refusal.isEmpty())
            return core::writeOutcome(core::WriteResult::Refused, refusal);
    }
    const int rows = duty.modifiedCount() + duty.deletedCount() + free.modifiedCount() + free.deletedCount();
    free.acceptText();
    if (free.update(tx, true, false) != 1 || duty.update(tx, true, false) != 1) {
        core::WriteOutcome o = core::failureOutcome(sqlca);
        o.shown = true; // the list shows its error after the unit
        return o;
    }
    if (!dw::commitChanges(tx, {&duty, &free}))
        return core::failureOutcome(sqlca);
    return core::doneOutcome(rows);
}

} // namespace fees
