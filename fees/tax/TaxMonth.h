#pragma once
// The writes of a tax month, each one transaction on the given connection that
// commits or rolls back before it returns, with its guards read again inside
// it: computing a month from the ticked exams, clearing a month that is not
// paid; and the parts of paying and suspending a month, which run in the
// unit of their action (fees/payment/PayMonth.h). The month's record table
// t_kgs is locked against other writers for the time (on SQLite the write
// transaction is the lock), and the exams whose staff rows change are locked
// too.
#include "fees/tax/TaxRules.h"

#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"
#include "platform/db/WriteOutcome.h"

#include <QList>
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace db {
class UnitBatch;
}

namespace fees {

// A tax year (four characters) and month ("01" … "12").
struct TaxMonth {
    QString year, month;
    friend bool operator==(const TaxMonth &, const TaxMonth &) = default;
};

// Who may work in the after-tax windows: the administrator "00" or an
// authority user with the finance right.
bool mayHandleTax();
inline const QString NoTaxRight = QStringLiteral("只有系统管理员或具有财务权限的用户才能处理税后劳务费！");

// The messages of the month checks.
inline const QString BadYear = QStringLiteral("请填入正确的年度！");
inline const QString NoMonth = QStringLiteral("请选择月份！");
// The year as the computation and the clear use it: blanks at both ends
// removed; nullopt when fewer than four characters remain.
std::optional<QString> taxYear(const QString &typed);

// The rows 1 to 5 of t_sl (a missing row stays zero); nullopt after a
// database error.
std::optional<TaxRates> loadRates(db::Sqlca &sqlca);
// The codes of the units whose income tax is not withheld (t_gzdw.ms '0').
std::optional<QSet<QString>> notWithheldUnits(db::Sqlca &sqlca);

// The refusals of the month's writes (db::WriteOutcome codes), each with
// its sentence as the window shows it; a sentence about a person begins with
// "<name>（编号 <xh>）".
enum TaxRefusal {
    TaxRecordsExist = 1, // the month has records already
    TaxExamsChanged,     // a ticked exam is taxed or has fees that are not audited any more
    TaxMonthPaid,        // the month has paid records (clear)
    TaxNegativePay,      // a person's fee, deduction or after-tax fee would be below zero
    TaxNoFeeState,       // a ticked exam holds a person's fee without a state
    TaxTooLarge,         // an amount of a person's record would not fit the record
    TaxNotAudited,       // a person's fee row of the month is no longer audited (nor paid)
    TaxFiguresChanged,   // the month's records differ from those shown
    TaxNotPaid,          // the month is not paid (any more)
    TaxFeeWithoutRecord, // an audited fee row of the month's exams belongs to a person without a record
    TaxFeesChanged,      // a person's audited fees no longer add up to the person's record
    TaxStopped,          // the user stopped the computation (no sentence)
};

// For tests: runs inside the transaction just before its commit; false fails
// the write as a database error would.
using BeforeCommit = std::function<bool(db::Sqlca &)>;

// The condition that an exam (`exam` names t_ksjh or its alias) is ready to
// be taxed as far as its fee rows go: each is audited or has no state (which
// stops the computation, naming the person, rather than leave the exam out
// unsaid).
QString examReadyForTax(const QString &exam);

// The largest amount a record of t_kgs holds (numeric(12,4)).
inline const QString RecordLimitText = QStringLiteral("99999999.9999");

// The sentences of the refusals (those about a person follow the person).
inline const QString RecordsExistText = QStringLiteral("需要核算的记录已经存在，只能清空记录后才能重新核算！");
inline const QString ExamsChangedText =
    QStringLiteral("所选考试项目已被核算或劳务费已不是审核通过状态，请重新选择！");
inline const QString MonthPaidText = QStringLiteral("已发放劳务费，不能清除！");
inline const QString NegativePayText =
    QStringLiteral("的劳务费、代扣餐费或税后劳务费小于0，不能核算，请先核对其劳务费！");
inline const QString NoFeeStateText = QStringLiteral("的劳务费没有审核状态（未审核），不能核算，请先核对其劳务费！");
inline const QString TooLargeText =
    QStringLiteral("的劳务费、代扣餐费或税费超出税费记录的范围（最大只能是%1），不能核算，请先核对其劳务费！")
        .arg(RecordLimitText);
inline const QString LeftAuditText = QStringLiteral("的劳务费已不是审核通过状态，不能发放，请先核对其劳务费！");
inline const QString FeeWithoutRecordText =
    QStringLiteral("的劳务费已审核通过，但本月的税费记录中没有此人，不能发放，请清除本月的税费记录后重新核算！");
// "<person>" + FeesChangedText.arg(record's fee, record's deduction, audited
// fee now, audited deduction now).
inline const QString FeesChangedText =
    QStringLiteral("的劳务费在核算之后已被修改，请重新核算后再发放（税费记录：劳务费%1元、代扣餐费%2元；"
                   "现审核通过：劳务费%3元、代扣餐费%4元）！");

// The steps of a month's computation as its window shows them: the fees
// of the ticked exams read (with the guards, the rates and the units), the
// tax items computed, the records written (the commit follows).
enum class MonthStep { FeesRead, TaxComputed, RecordsWritten };
inline constexpr int MonthSteps = 3;
// Told of each step once it is done; false stops the computation, which
// then stores nothing and is Refused with TaxStopped.
using MonthProgress = std::function<bool(MonthStep)>;

// One month's computation: per person the sums of lwf and kk over the
// audited staff rows of the exams, the tax items from the rate table as it is
// now, one record per person; the exams marked taxed in that month. All or
// nothing: Done with the records written; Refused (TaxRefusal) when the
// month has records, a ticked exam changed, or, naming the first person, an
// amount of a person would be below zero (TaxNegativePay) or beyond what a
// record holds (TaxTooLarge), or a ticked exam holds a fee row of the person
// without a state (TaxNoFeeState); Busy or Failed after a database error
// (sqlca holds it). Nothing is written unless Done. The locks and every
// read go together, before the first answer is waited for (on PostgreSQL
// one round trip); `progress` hears of each step.
db::WriteOutcome computeMonth(db::Sqlca &sqlca, const TaxMonth &month, const QList<qint64> &exams,
                              const BeforeCommit &beforeCommit = {}, const MonthProgress &progress = {});
// Deletes the month's records and gives its exams kgs '0', ksnd '0000' and
// ksyf '00' again; refused (TaxMonthPaid) when a record of the month is paid.
db::WriteOutcome clearMonth(db::Sqlca &sqlca, const TaxMonth &month, const BeforeCommit &beforeCommit = {});
// The end of a write of the month in its unit `tx`: the test's failure
// before the commit (beforeCommit), then the commit; Done with `rows`.
db::WriteOutcome finishMonthWrite(db::Transaction &tx, const BeforeCommit &beforeCommit, int rows);

// The proof that a unit holds a month's lock (lockMonth()), for the parts
// that assume it.
class MonthHeld {
    friend std::optional<MonthHeld> lockMonth(db::Transaction &tx, const TaxMonth &month, db::UnitBatch &then);
    MonthHeld() = default;
};
// In the unit `tx`: locks t_kgs against other writers and the exams taxed
// into the month (read under that lock, all in one statement), as the
// month's writes do, then runs `then` under the locks, all in one round trip
// on PostgreSQL; nullopt after a database error (a lock not had: busy) or
// when the unit did not begin.
std::optional<MonthHeld> lockMonth(db::Transaction &tx, const TaxMonth &month, db::UnitBatch &then);

// A record of the month as a pay reads it: the person and the six amounts
// the payment sheet hands out (sflwf, yflwf, kk, ks1, ks2, ks3).
struct MonthRecord {
    qint64 xh = 0;
    std::array<Money, 6> amounts;
};

// The check of a pay or a hand-out of the month that its records stand for
// exactly the audited fees of its exams, one read queued in the batch that
// lockMonth() runs under the month's lock.
class PayableRead {
public:
    PayableRead(db::UnitBatch &batch, const TaxMonth &month);
    // After the batch ran: Done (no rows) when the month's records stand
    // for exactly the audited fees of its exams; else Refused naming the
    // first person by number: a fee row that left the audited state
    // (TaxNotAudited), an audited fee row of a person without a record
    // (TaxFeeWithoutRecord), or a person whose audited (or paid) fee rows no
    // longer add up to the record's fee and deduction, the figures the
    // computation used (TaxFeesChanged, with both).
    db::WriteOutcome outcome(const db::ValueCodec &d, const MonthHeld &);
    // The month's records by person, as outcome() read them.
    const std::vector<MonthRecord> &records() const { return m_records; }

private:
    db::UnitBatch &m_batch;
    int m_read;
    std::vector<MonthRecord> m_records;
};

// The fee rows of the month's exams that a pay (`paid`: the audited rows of
// the records' people) or a suspension (the paid rows) moves, counted in
// the batch that lockMonth() runs; the number of the count among the
// batch's statements.
int addFeeRowsCount(db::UnitBatch &batch, const TaxMonth &month, bool paid);
// The pay (zt '1'; the fee rows of addFeeRowsCount() move to '3') or the
// suspension (zt '0'; the paid rows move back to '2') itself, in the
// caller's unit under the month's lock, after PayableRead for a pay: rows in
// any other state stay. The records' and the fee rows' writes go together
// and are counted: a write that changes other than `records` records (the
// bank file's lines; -1: whatever the month holds) or other than `feeRows`
// fee rows is Refused with db::RowsDiffer. Done with the records changed.
// Never opens a unit.
db::WriteOutcome setMonthPaid(db::Transaction &tx, const TaxMonth &month, bool paid, const MonthHeld &,
                              qint64 records, qint64 feeRows);
// The condition that a record (`record` names t_kgs or its alias) no longer
// stands for its person's fees: a staff row of the person in an exam taxed
// into the record's month is neither audited nor paid.
QString feeLeftAuditOf(const QString &record);

// The number of paid records of the month; nullopt after a database error.
std::optional<int> paidCount(db::Sqlca &sqlca, const TaxMonth &month);

} // namespace fees
