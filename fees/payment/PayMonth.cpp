#include "fees/payment/PayMonth.h"

#include "core/base/ActionUnit.h"
#include "platform/db/UnitBatch.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <functional>
#include <optional>

namespace fees {

namespace {

// What a write of the month reads with its lock (queued in the batch), and
// what it does then under the lock.
using MonthReads = std::function<void(db::UnitBatch &reads)>;
using MonthWrite = std::function<db::WriteOutcome(db::Transaction &tx, db::UnitBatch &reads, const MonthHeld &held)>;

// The write in the unit `tx`. Where the unit left the operator's account
// to its first batch (PostgreSQL), the account is read with the month's
// lock and the reads, as the batch's first read: a batch it stopped sets
// `ordinary` (the unit is given up); elsewhere the account is read first.
db::WriteOutcome monthWriteIn(core::ActionUnit &tx, const TaxMonth &month, const MonthReads &queue,
                              const MonthWrite &write, bool *ordinary)
{
    if (!tx.ok())
        return tx.stop();
    db::UnitBatch reads(tx);
    const auto account = tx.operatorGuard();
    const bool withTheLock = account && reads.batched();
    if (withTheLock)
        reads.add(account->first, account->second);
    else if (!tx.readOperator())
        return tx.stop();
    queue(reads);
    const auto held = lockMonth(tx, month, reads);
    if (!held) {
        if (withTheLock && reads.failedAt() == 0 && !tx.sqlca().isBusy())
            *ordinary = true;
        return db::failureOutcome(tx.sqlca());
    }
    return write(tx, reads, *held);
}

// A write of the month in one unit of its own. Where the operator's account
// stopped the batch, the same write runs again as an ordinary unit in what
// is left of the action's bound: it reads the account first and says why.
db::WriteOutcome monthWrite(db::Sqlca &sqlca, const TaxMonth &month, const MonthReads &queue, const MonthWrite &write)
{
    const QDeadlineTimer bound(std::max(1, db::standingWait()));
    bool ordinary = false;
    {
        core::ActionUnit tx(sqlca, core::ActionNotStored, core::OperatorRead::WithTheFirstBatch);
        db::WriteOutcome outcome = monthWriteIn(tx, month, queue, write, &ordinary);
        if (!ordinary)
            return outcome;
    }
    core::ActionUnit tx(sqlca, bound);
    bool again = false;
    return monthWriteIn(tx, month, queue, write, &again);
}

} // namespace

db::WriteOutcome payMonth(db::Sqlca &sqlca, const TaxMonth &month, const SheetFigures &shown,
                          const BeforeCommit &beforeCommit)
{
    // Under the month's lock, read with it: the records and the audited fees
    // they stand for, and the fee rows the pay moves.
    std::optional<PayableRead> payable;
    int feeRowsRead = -1;
    const auto queue = [&](db::UnitBatch &reads) {
        payable.emplace(reads, month);
        feeRowsRead = addFeeRowsCount(reads, month, true);
    };
    return monthWrite(sqlca, month, queue, [&](db::Transaction &tx, db::UnitBatch &reads, const MonthHeld &held) {
        if (db::WriteOutcome checked = payable->outcome(sqlca.values(), held); !checked.done())
            return checked;
        if (sheetFigures(payable->records()) != shown)
            return db::refusedOutcome(TaxFiguresChanged, FiguresChangedText);
        db::ReadRows feeRows = reads.rows(feeRowsRead);
        if (!feeRows.next())
            return db::failureOutcome(sqlca);
        const db::WriteOutcome paid = setMonthPaid(tx, month, true, held, qint64(payable->records().size()),
                                                   feeRows.value(0).toLongLong());
        if (!paid.done())
            return paid;
        return finishMonthWrite(tx, beforeCommit, paid.rows);
    });
}

db::WriteOutcome suspendMonth(db::Sqlca &sqlca, const TaxMonth &month, const BeforeCommit &beforeCommit)
{
    int feeRowsRead = -1;
    const auto queue = [&](db::UnitBatch &reads) { feeRowsRead = addFeeRowsCount(reads, month, false); };
    return monthWrite(sqlca, month, queue, [&](db::Transaction &tx, db::UnitBatch &reads, const MonthHeld &held) {
        db::ReadRows feeRows = reads.rows(feeRowsRead);
        if (!feeRows.next())
            return db::failureOutcome(sqlca);
        const db::WriteOutcome suspended = setMonthPaid(tx, month, false, held, -1, feeRows.value(0).toLongLong());
        if (!suspended.done())
            return suspended;
        return finishMonthWrite(tx, beforeCommit, suspended.rows);
    });
}

} // namespace fees
