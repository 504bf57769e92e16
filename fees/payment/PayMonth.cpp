#include "fees/payment/PayMonth.h"

#include "core/base/ActionUnit.h"
#include "platform/db/UnitBatch.h"

namespace fees {

db::WriteOutcome payMonth(db::Sqlca &sqlca, const TaxMonth &month, const SheetFigures &shown,
                          const BeforeCommit &beforeCommit)
{
    core::ActionUnit tx(sqlca);
    if (!tx.ok())
        return tx.stop();
    // Under the month's lock, read with it: the records and the audited fees
    // they stand for, and the fee rows the pay moves.
    db::UnitBatch reads(tx);
    PayableRead payable(reads, month);
    const int feeRowsRead = addFeeRowsCount(reads, month, true);
    const auto held = lockMonth(tx, month, reads);
    if (!held)
        return db::failureOutcome(sqlca);
    if (db::WriteOutcome checked = payable.outcome(sqlca.values(), *held); !checked.done())
        return checked;
    if (sheetFigures(payable.records()) != shown)
        return db::refusedOutcome(TaxFiguresChanged, FiguresChangedText);
    db::ReadRows feeRows = reads.rows(feeRowsRead);
    if (!feeRows.next())
        return db::failureOutcome(sqlca);
    const db::WriteOutcome paid =
        setMonthPaid(tx, month, true, *held, qint64(payable.records().size()), feeRows.value(0).toLongLong());
    if (!paid.done())
        return paid;
    return finishMonthWrite(tx, beforeCommit, paid.rows);
}

db::WriteOutcome suspendMonth(db::Sqlca &sqlca, const TaxMonth &month, const BeforeCommit &beforeCommit)
{
    core::ActionUnit tx(sqlca);
    if (!tx.ok())
        return tx.stop();
    db::UnitBatch reads(tx);
    const int feeRowsRead = addFeeRowsCount(reads, month, false);
    const auto held = lockMonth(tx, month, reads);
    if (!held)
        return db::failureOutcome(sqlca);
    db::ReadRows feeRows = reads.rows(feeRowsRead);
    if (!feeRows.next())
        return db::failureOutcome(sqlca);
    const db::WriteOutcome suspended = setMonthPaid(tx, month, false, *held, -1, feeRows.value(0).toLongLong());
    if (!suspended.done())
        return suspended;
    return finishMonthWrite(tx, beforeCommit, suspended.rows);
}

} // namespace fees
