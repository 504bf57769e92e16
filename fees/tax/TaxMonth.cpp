#include "fees/tax/TaxMonth.h"

#include "core/AppState.h"
#include "fees/common/Lists.h"
#include "core/base/ActionUnit.h"
#include "platform/db/Bulk.h"
#include "platform/db/ExamLock.h"
#include "platform/db/UnitBatch.h"
#include "platform/db/Transaction.h"

#include <algorithm>

namespace fees {

bool mayHandleTax()
{
    const core::AppState &app = core::app();
    return app.isAdministrator() || (app.isAuthorityUser() && app.hasFinanceRight());
}

std::optional<QString> taxYear(const QString &typed)
{
    const QString year = typed.trimmed();
    if (year.size() < 4)
        return std::nullopt;
    return year;
}

namespace {

const QString RatesRead = QStringLiteral("SELECT ksbh, je, msje, sl FROM t_sl WHERE ksbh IN ('1','2','3','4','5')");
const QString NotWithheldRead = QStringLiteral("SELECT gzdwdm FROM t_gzdw WHERE ms = '0' ORDER BY gzdwdm");

// The rates of a RatesRead's rows (db::Rows or db::ReadRows).
template <class ReadRows>
TaxRates ratesOf(ReadRows &rows, const db::ValueCodec &d)
{
    TaxRates rates;
    while (rows.next()) {
        const int i = rows.text(0).trimmed().toInt() - 1;
        if (i < 0 || i > 4)
            continue;
        rates[size_t(i)] = {d.readDecimal(rows.value(1)), d.readDecimal(rows.value(2)), d.readDecimal(rows.value(3))};
    }
    return rates;
}

// The unit codes of a NotWithheldRead's rows.
template <class ReadRows>
QSet<QString> unitsOf(ReadRows &rows)
{
    QSet<QString> units;
    while (rows.next())
        units.insert(rows.text(0).trimmed());
    return units;
}

} // namespace

std::optional<TaxRates> loadRates(db::Sqlca &sqlca)
{
    db::Rows rows = sqlca.exec(RatesRead);
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    return ratesOf(rows, sqlca.values());
}

std::optional<QSet<QString>> notWithheldUnits(db::Sqlca &sqlca)
{
    db::Rows rows = sqlca.exec(NotWithheldRead);
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    return unitsOf(rows);
}

namespace {

// "?,?,?" for n values.
QString marks(qsizetype n)
{
    QStringList m;
    m.fill(QStringLiteral("?"), n);
    return m.join(u',');
}

// The write transaction begun, locks the record table against other
// writers; false after a database error.
bool lockRecords(db::Sqlca &sqlca)
{
    const QString lock = sqlca.sql().lockTables({QStringLiteral("t_kgs")});
    return lock.isEmpty() || sqlca.run(lock);
}

bool beginTaxWrite(db::Sqlca &sqlca, const db::Transaction &tx)
{
    return tx.ok() && lockRecords(sqlca);
}

// A record's amounts stay below this (numeric(12,4)).
const db::Decimal RecordLimit(100000000);



// "<name>（编号 <xh>）"
QString personText(const QString &name, qint64 xh)
{
    return QStringLiteral("%1（编号 %2）").arg(name).arg(xh);
}

struct Person {
    qint64 xh = 0;
    QString name;
    Money yflwf, kk;
    TaxItems tax;
    QString unit;
    bool registered = false; // has a row in the staff register
};

} // namespace

db::WriteOutcome finishMonthWrite(db::Transaction &tx, const BeforeCommit &beforeCommit, int rows)
{
    db::Sqlca &sqlca = tx.sqlca();
    if (beforeCommit && !beforeCommit(sqlca)) {
        if (sqlca.sqlcode >= 0) {
            sqlca.sqlcode = -1;
            sqlca.sqlerrtext = QStringLiteral("injected failure");
        }
        tx.rollback();
        return db::failureOutcome(sqlca);
    }
    return tx.commit() ? db::doneOutcome(rows) : db::failureOutcome(sqlca);
}

QString examReadyForTax(const QString &exam)
{
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM t_ksry r WHERE r.ks_id = %1.ks_id AND NOT (%2 OR %3))")
        .arg(exam, auditedFeeOf(QStringLiteral("r")), statelessFeeOf(QStringLiteral("r")));
}

db::WriteOutcome computeMonth(db::Sqlca &sqlca, const TaxMonth &month, const QList<qint64> &exams,
                              const BeforeCommit &beforeCommit, const MonthProgress &progress)
{
    if (exams.isEmpty())
        return db::refusedOutcome(TaxExamsChanged, ExamsChangedText);
    const auto stepDone = [&](MonthStep step) { return !progress || progress(step); };
    core::ActionUnit tx(sqlca);
    if (!tx.ok())
        return tx.stop();
    const db::Params monthArgs{month.year, month.month};
    db::Params examArgs;
    for (qint64 id : exams)
        examArgs << QVariant(qlonglong(id));
    const QString in = marks(exams.size());

    // The record table's and the ticked exams' locks, and under them every
    // read of the month, none waiting for another (on PostgreSQL one round
    // trip): the guards (the month has no records, and every ticked exam is
    // untaxed and has staff rows), the rates, the units that do not
    // withhold, and per person the month's fees and deductions, with the
    // person's unit and the least ready state among the person's staff rows
    // of the exams (the rest of the guards): 0 all audited, 1 one without a
    // state, 2 one neither audited nor without a state. The sums count only
    // when every row is audited.
    db::UnitBatch reads(tx);
    db::Params guardArgs = monthArgs;
    guardArgs << examArgs;
    const int guardsRead = reads.add(QStringLiteral("SELECT (SELECT count(*) FROM t_kgs WHERE ksnd = ? AND ksyf = ?), "
                                                    "(SELECT count(*) FROM t_ksjh WHERE ks_id IN (%1) AND kgs = '0' "
                                                    "AND ks_id IN (SELECT ks_id FROM t_ksry))")
                                         .arg(in),
                                     guardArgs);
    const int ratesRead = reads.add(RatesRead);
    const int unitsRead = reads.add(NotWithheldRead);
    const int feesRead = reads.add(
        QStringLiteral("SELECT f.xh, f.lwf, f.kk, t_gzry.gzdwdm, t_gzry.xh, t_gzry.xm, f.ready FROM "
                       "(SELECT xh, sum(lwf) AS lwf, sum(COALESCE(kk, 0)) AS kk, "
                       "max(CASE WHEN %2 THEN 0 WHEN %3 THEN 1 ELSE 2 END) AS ready "
                       "FROM t_ksry WHERE ks_id IN (%1) GROUP BY xh) f "
                       "LEFT JOIN t_gzry ON t_gzry.xh = f.xh ORDER BY f.xh")
            .arg(in, auditedFeeOf(QStringLiteral("t_ksry")), statelessFeeOf(QStringLiteral("t_ksry"))),
        examArgs);
    if (!db::lockExams(tx, {QStringLiteral("t_kgs")}, exams, reads))
        return db::failureOutcome(sqlca);

    db::ReadRows guards = reads.rows(guardsRead);
    if (!guards.next())
        return db::failureOutcome(sqlca);
    if (guards.value(0).toLongLong() > 0)
        return db::refusedOutcome(TaxRecordsExist, RecordsExistText);
    if (guards.value(1).toLongLong() != exams.size())
        return db::refusedOutcome(TaxExamsChanged, ExamsChangedText);
    const db::ValueCodec &d = sqlca.values();
    db::ReadRows rateRows = reads.rows(ratesRead);
    const TaxRates rates = ratesOf(rateRows, d);
    db::ReadRows unitRows = reads.rows(unitsRead);
    const QSet<QString> free = unitsOf(unitRows);

    std::vector<Person> people;
    bool changed = false;
    std::optional<QString> stateless;
    for (db::ReadRows rows = reads.rows(feesRead); rows.next();) {
        const qint64 ready = rows.value(6).toLongLong();
        if (ready != 0) {
            // An exam no longer ready outweighs a fee without a state; of
            // these the first person by number is named.
            changed = changed || ready == 2;
            if (!stateless && ready == 1)
                stateless = personText(rows.text(5).trimmed(), rows.value(0).toLongLong());
            continue;
        }
        if (changed || stateless)
            continue;
        Person p;
        p.xh = rows.value(0).toLongLong();
        // Whole-yuan fees are plain integers on both engines.
        if (!rows.isNull(1))
            p.yflwf = db::Decimal::fromInteger(rows.value(1).toLongLong());
        p.kk = d.readDecimal(rows.value(2));
        p.unit = rows.text(3).trimmed();
        p.registered = !rows.isNull(4);
        p.name = rows.text(5).trimmed();
        people.push_back(std::move(p));
    }
    if (changed)
        return db::refusedOutcome(TaxExamsChanged, ExamsChangedText);
    // A fee without a state is neither audited nor paid: the month stops at
    // it rather than leave the person's fee out unsaid.
    if (stateless)
        return db::refusedOutcome(TaxNoFeeState, *stateless + NoFeeStateText);
    if (!stepDone(MonthStep::FeesRead))
        return db::refusedOutcome(TaxStopped, {});

    // The tax items per person; nobody is paid or charged below zero.
    const db::Decimal zero(0);
    for (Person &p : people) {
        const bool withheld = !p.unit.isEmpty() && !free.contains(p.unit);
        // A person without a register row is not in the tax list and gets no
        // tax items: the record keeps the zeros of a new one.
        p.tax = TaxItems{zero, zero, zero, zero};
        if (p.registered)
            p.tax = computeTax(p.yflwf, p.kk, withheld, rates);
        const auto below = [&](const Money &m) { return m && *m < zero; };
        if (below(p.yflwf) || below(p.kk) || below(p.tax.sflwf))
            return db::refusedOutcome(TaxNegativePay, personText(p.name, p.xh) + NegativePayText);
        // Both engines refuse alike what a record cannot hold.
        const auto beyond = [&](const Money &m) { return m && (*m >= RecordLimit || *m <= -RecordLimit); };
        if (beyond(p.yflwf) || beyond(p.kk) || beyond(p.tax.ks1) || beyond(p.tax.ks2) || beyond(p.tax.ks3)
            || beyond(p.tax.sflwf))
            return db::refusedOutcome(TaxTooLarge, personText(p.name, p.xh) + TooLargeText);
    }
    if (!stepDone(MonthStep::TaxComputed))
        return db::refusedOutcome(TaxStopped, {});

    // The records, each counted, and the exams marked taxed in the month,
    // as many as were ticked.
    db::Bulk bulk(sqlca);
    const bool inserted = bulk.insert(
        QStringLiteral("t_kgs"),
        {"ksnd", "ksyf", "xh", "yflwf", "kk", "ks1", "ks2", "ks3", "sflwf", "zt"}, int(people.size()),
        [&](int r, db::Params &out) {
            const Person &p = people[size_t(r)];
            const TaxItems &t = p.tax;
            out << month.year << month.month << QVariant(qlonglong(p.xh)) << d.bindDecimal(p.yflwf)
                << d.bindDecimal(p.kk) << d.bindDecimal(t.ks1) << d.bindDecimal(t.ks2) << d.bindDecimal(t.ks3)
                << d.bindDecimal(t.sflwf) << QStringLiteral("0");
        });
    if (!inserted)
        return db::failureOutcome(sqlca);
    db::Params markArgs{month.year, month.month};
    markArgs << examArgs;
    if (!sqlca.run(QStringLiteral("UPDATE t_ksjh SET kgs = '1', ksnd = ?, ksyf = ? WHERE kgs = '0' AND ks_id IN (%1)")
                       .arg(in),
                   markArgs))
        return db::failureOutcome(sqlca);
    if (sqlca.sqlnrows != exams.size())
        return db::rowsDifferOutcome(exams.size(), sqlca.sqlnrows);
    if (!stepDone(MonthStep::RecordsWritten))
        return db::refusedOutcome(TaxStopped, {});
    return finishMonthWrite(tx, beforeCommit, int(people.size()));
}

db::WriteOutcome clearMonth(db::Sqlca &sqlca, const TaxMonth &month, const BeforeCommit &beforeCommit)
{
    core::ActionUnit tx(sqlca);
    if (!tx.ok())
        return tx.stop();
    if (!beginTaxWrite(sqlca, tx))
        return db::failureOutcome(sqlca);
    const db::Params args{month.year, month.month};
    const auto paid =
        sqlca.scalar(QStringLiteral("SELECT count(xh) FROM t_kgs WHERE ksnd = ? AND ksyf = ? AND zt = '1'"), args);
    if (!paid)
        return db::failureOutcome(sqlca);
    if (paid->toLongLong() > 0)
        return db::refusedOutcome(TaxMonthPaid, MonthPaidText);
    if (!sqlca.run(QStringLiteral("DELETE FROM t_kgs WHERE ksnd = ? AND ksyf = ?"), args))
        return db::failureOutcome(sqlca);
    const int deleted = int(sqlca.sqlnrows);
    if (!sqlca.run(QStringLiteral("UPDATE t_ksjh SET kgs = '0', ksnd = '0000', ksyf = '00' "
                                     "WHERE ksnd = ? AND ksyf = ?"),
                      args))
        return db::failureOutcome(sqlca);
    return finishMonthWrite(tx, beforeCommit, deleted);
}

namespace {

// The exams taxed into a month, as a SELECT of their numbers; the month's
// year and month bound to it.
const QString MonthsExams = QStringLiteral("SELECT ks_id FROM t_ksjh WHERE ksnd = ? AND ksyf = ?");

// The staff rows of the month's exams (`table` names t_ksry), the month's
// year and month bound after the statement's own values.
QString ofMonthsExams(const QString &table)
{
    return QStringLiteral("%1.ks_id IN (%2)").arg(table, MonthsExams);
}

QString moneyText(const Money &m)
{
    return m ? m->toString(2) : QStringLiteral("（空）");
}

} // namespace

std::optional<MonthHeld> lockMonth(db::Transaction &tx, const TaxMonth &month, db::UnitBatch &then)
{
    if (!db::lockSelectedExams(tx, {QStringLiteral("t_kgs")}, MonthsExams, {month.year, month.month}, then))
        return std::nullopt;
    return MonthHeld{};
}

QString feeLeftAuditOf(const QString &record)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM t_ksry INNER JOIN t_ksjh ON t_ksry.ks_id = t_ksjh.ks_id "
                          "WHERE t_ksry.xh = %1.xh AND t_ksjh.ksnd = %1.ksnd AND t_ksjh.ksyf = %1.ksyf AND NOT %2)")
        .arg(record, auditedFeeOf(QStringLiteral("t_ksry"), true));
}

PayableRead::PayableRead(db::UnitBatch &batch, const TaxMonth &month) : m_batch(batch)
{
    // One row a person of the month, by number: a person with a record or a
    // staff row in the month's exams; the record as stored (an empty
    // deduction, as the outputs read it, is none) with the amounts the
    // sheet hands out; the audited (or paid) staff rows summed as the
    // computation sums them, how many they are, and how many rows are in
    // neither state.
    const QString audited = auditedFeeOf(QStringLiteral("t_ksry"), true);
    const QString sql =
        QStringLiteral("SELECT p.xh, t_gzry.xm, k.xh, k.yflwf, %1, f.lwf, f.kk, COALESCE(f.audited, 0), "
                       "COALESCE(f.lefts, 0), %2, k.ks1, k.ks2, k.ks3 FROM "
                       "(SELECT xh FROM t_kgs WHERE ksnd = ? AND ksyf = ? UNION "
                       "SELECT t_ksry.xh FROM t_ksry WHERE %3) p "
                       "LEFT JOIN t_kgs k ON k.xh = p.xh AND k.ksnd = ? AND k.ksyf = ? "
                       "LEFT JOIN (SELECT t_ksry.xh, sum(CASE WHEN %4 THEN t_ksry.lwf END) AS lwf, "
                       "sum(CASE WHEN %4 THEN COALESCE(t_ksry.kk, 0) END) AS kk, "
                       "sum(CASE WHEN %4 THEN 1 ELSE 0 END) AS audited, sum(CASE WHEN %4 THEN 0 ELSE 1 END) AS lefts "
                       "FROM t_ksry WHERE %3 GROUP BY t_ksry.xh) f ON f.xh = p.xh "
                       "LEFT JOIN t_gzry ON t_gzry.xh = p.xh ORDER BY p.xh")
            .arg(deductionOf(QStringLiteral("k")), taxedNetFeeOf(QStringLiteral("k")),
                 ofMonthsExams(QStringLiteral("t_ksry")), audited);
    m_read = batch.add(sql, {month.year, month.month, month.year, month.month, month.year, month.month, month.year,
                             month.month});
}

db::WriteOutcome PayableRead::outcome(const db::ValueCodec &d, const MonthHeld &)
{
    struct Person {
        qint64 xh = 0;
        QString name;
        bool recorded = false, audited = false, left = false;
        Money recordFee, recordDeduction, fee, deduction;
    };
    std::vector<Person> people;
    m_records.clear();
    for (db::ReadRows rows = m_batch.rows(m_read); rows.next();) {
        Person p;
        p.xh = rows.value(0).toLongLong();
        p.name = rows.text(1).trimmed();
        p.recorded = !rows.isNull(2);
        p.recordFee = d.readDecimal(rows.value(3));
        p.recordDeduction = d.readDecimal(rows.value(4));
        // The staff rows' fees are whole yuan, their sum a plain integer.
        if (!rows.isNull(5))
            p.fee = db::Decimal::fromInteger(rows.value(5).toLongLong());
        p.deduction = d.readDecimal(rows.value(6));
        p.audited = rows.value(7).toLongLong() > 0;
        p.left = rows.value(8).toLongLong() > 0;
        if (p.recorded) {
            // sflwf, yflwf, kk, ks1, ks2, ks3
            static constexpr int Amounts[] = {9, 3, 4, 10, 11, 12};
            MonthRecord r;
            r.xh = p.xh;
            for (size_t i = 0; i < r.amounts.size(); ++i)
                r.amounts[i] = d.readDecimal(rows.value(Amounts[i]));
            m_records.push_back(std::move(r));
        }
        people.push_back(std::move(p));
    }
    // First a person of the records whose fee row left the audited state,
    // then the first by number where the records and the audited fees part.
    for (const Person &p : people)
        if (p.recorded && p.left)
            return db::refusedOutcome(TaxNotAudited, personText(p.name, p.xh) + LeftAuditText);
    for (const Person &p : people) {
        if (!p.recorded && p.audited)
            return db::refusedOutcome(TaxFeeWithoutRecord, personText(p.name, p.xh) + FeeWithoutRecordText);
        // A record whose person has no audited fee left stands for nothing.
        if (p.recorded && (!p.audited || p.fee != p.recordFee || p.deduction != p.recordDeduction))
            return db::refusedOutcome(
                TaxFeesChanged,
                personText(p.name, p.xh)
                    + FeesChangedText.arg(moneyText(p.recordFee), moneyText(p.recordDeduction),
                                          p.audited ? moneyText(p.fee) : QStringLiteral("0.00"),
                                          p.audited ? moneyText(p.deduction) : QStringLiteral("0.00")));
    }
    return db::doneOutcome(0);
}

namespace {

// The fee rows a pay or a suspension moves (a condition on t_ksry), with
// its values: the state they move from, the month (twice for a pay).
std::pair<QString, db::Params> feeRowsMoved(const TaxMonth &month, bool paid)
{
    // Only the rows in the from-state move: a person added or entered after
    // the month was computed was never audited nor taxed, and stays as is. A
    // pay moves the rows of the people on the records (the bank file) alone.
    QString where = QStringLiteral("t_ksry.lwfsh = ? AND ") + ofMonthsExams(QStringLiteral("t_ksry"));
    db::Params args{paid ? QStringLiteral("2") : QStringLiteral("3"), month.year, month.month};
    if (paid) {
        where += QStringLiteral(" AND t_ksry.xh IN (SELECT xh FROM t_kgs WHERE ksnd = ? AND ksyf = ?)");
        args << month.year << month.month;
    }
    return {where, args};
}

} // namespace

int addFeeRowsCount(db::UnitBatch &batch, const TaxMonth &month, bool paid)
{
    const auto [where, args] = feeRowsMoved(month, paid);
    return batch.add(QStringLiteral("SELECT count(*) FROM t_ksry WHERE ") + where, args);
}

db::WriteOutcome setMonthPaid(db::Transaction &tx, const TaxMonth &month, bool paid, const MonthHeld &,
                              qint64 records, qint64 feeRows)
{
    db::Sqlca &sqlca = tx.sqlca();
    const auto [where, args] = feeRowsMoved(month, paid);
    db::Params setArgs{paid ? QStringLiteral("3") : QStringLiteral("2")};
    setArgs << args;
    db::UnitBatch writes(tx);
    const int marked = writes.add(QStringLiteral("UPDATE t_kgs SET zt = ? WHERE ksnd = ? AND ksyf = ?"),
                                  {paid ? QStringLiteral("1") : QStringLiteral("0"), month.year, month.month});
    const int moved = writes.add(QStringLiteral("UPDATE t_ksry SET lwfsh = ? WHERE ") + where, setArgs);
    if (!writes.run())
        return db::failureOutcome(sqlca);
    if (records >= 0 && writes.affected(marked) != records)
        return db::rowsDifferOutcome(records, writes.affected(marked));
    if (writes.affected(moved) != feeRows)
        return db::rowsDifferOutcome(feeRows, writes.affected(moved));
    return db::doneOutcome(int(writes.affected(marked)));
}

std::optional<int> paidCount(db::Sqlca &sqlca, const TaxMonth &month)
{
    const auto n = sqlca.scalar(QStringLiteral("SELECT count(xh) FROM t_kgs WHERE ksnd = ? AND ksyf = ? AND zt = '1'"),
                                {month.year, month.month});
    if (!n)
        return std::nullopt;
    return int(n->toLongLong());
}

} // namespace fees
