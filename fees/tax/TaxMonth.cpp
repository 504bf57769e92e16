#include "fees/tax/TaxMonth.h"

#include "core/AppState.h"
#include "fees/common/Lists.h"
#include "platform/db/Bulk.h"
#include "platform/db/ExamLock.h"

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

std::optional<TaxRates> loadRates(db::Sqlca &sqlca)
{
    TaxRates rates;
    db::Rows rows = sqlca.exec(QStringLiteral("SELECT ksbh, je, msje, sl FROM t_sl WHERE ksbh IN ('1','2','3','4','5')"));
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    const db::Dialect &d = sqlca.dialect();
    while (rows.next()) {
        const int i = rows.text(0).trimmed().toInt() - 1;
        if (i < 0 || i > 4)
            continue;
        rates[size_t(i)] = {d.readDecimal(rows.value(1)), d.readDecimal(rows.value(2)), d.readDecimal(rows.value(3))};
    }
    return rates;
}

std::optional<QSet<QString>> notWithheldUnits(db::Sqlca &sqlca)
{
    QSet<QString> units;
    db::Rows rows = sqlca.exec(QStringLiteral("SELECT gzdwdm FROM t_gzdw WHERE ms = '0' ORDER BY gzdwdm"));
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    while (rows.next())
        units.insert(rows.text(0).trimmed());
    return units;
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
    const QString lock = sqlca.dialect().lockTables({QStringLiteral("t_kgs")});
    return lock.isEmpty() || sqlca.run(lock);
}

bool beginTaxWrite(db::Sqlca &sqlca, const db::Transaction &tx)
{
    return tx.ok() && lockRecords(sqlca);
}

// A record's amounts stay below this (numeric(12,4)).
const db::Decimal RecordLimit(100000000);

bool lockExams(db::Transaction &tx, QList<qint64> exams)
{
    std::sort(exams.begin(), exams.end());
    for (qint64 id : exams)
        if (!db::lockExam(tx, id))
            return false;
    return true;
}

// "<name>（编号 <xh>）"
QString personText(const QString &name, qint64 xh)
{
    return QStringLiteral("%1（编号 %2）").arg(name).arg(xh);
}

// The first row of a (xh, name) statement as the person's text; empty when
// there is none.
std::optional<QString> firstPerson(db::Sqlca &sqlca, const QString &sql, const db::Params &args)
{
    db::Rows rows = sqlca.exec(sql, args);
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    if (!rows.next())
        return QString();
    return personText(rows.text(1).trimmed(), rows.value(0).toLongLong());
}

db::WriteOutcome finish(db::Sqlca &sqlca, db::Transaction &tx, const BeforeCommit &beforeCommit, int rows)
{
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

struct Person {
    qint64 xh = 0;
    QString name;
    Money yflwf, kk;
    TaxItems tax;
    QString unit;
    bool registered = false; // has a row in the staff register
};

} // namespace

QString examReadyForTax(const QString &exam)
{
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM t_ksry r WHERE r.ks_id = %1.ks_id AND NOT (%2 OR %3))")
        .arg(exam, auditedFeeOf(QStringLiteral("r")), statelessFeeOf(QStringLiteral("r")));
}

db::WriteOutcome computeMonth(db::Sqlca &sqlca, const TaxMonth &month, const QList<qint64> &exams,
                              const BeforeCommit &beforeCommit)
{
    if (exams.isEmpty())
        return db::refusedOutcome(TaxExamsChanged, ExamsChangedText);
    db::Transaction tx(sqlca);
    if (!beginTaxWrite(sqlca, tx) || !lockExams(tx, exams))
        return db::failureOutcome(sqlca);
    const db::Params monthArgs{month.year, month.month};
    db::Params examArgs;
    for (qint64 id : exams)
        examArgs << QVariant(qlonglong(id));
    const QString in = marks(exams.size());

    // The guards, read again under the locks: the month has no records, and
    // every ticked exam is untaxed and has staff rows.
    const auto existing = sqlca.scalar(QStringLiteral("SELECT count(*) FROM t_kgs WHERE ksnd = ? AND ksyf = ?"), monthArgs);
    if (!existing)
        return db::failureOutcome(sqlca);
    if (existing->toLongLong() > 0)
        return db::refusedOutcome(TaxRecordsExist, RecordsExistText);
    const auto open = sqlca.scalar(QStringLiteral("SELECT count(*) FROM t_ksjh WHERE ks_id IN (%1) AND kgs = '0' "
                                                  "AND ks_id IN (SELECT ks_id FROM t_ksry)")
                                       .arg(in),
                                   examArgs);
    if (!open)
        return db::failureOutcome(sqlca);
    if (open->toLongLong() != exams.size())
        return db::refusedOutcome(TaxExamsChanged, ExamsChangedText);

    const auto rates = loadRates(sqlca);
    if (!rates)
        return db::failureOutcome(sqlca);
    const auto free = notWithheldUnits(sqlca);
    if (!free)
        return db::failureOutcome(sqlca);

    // Per person the month's fees and deductions, with the person's unit and
    // the least ready state among the person's staff rows of the exams (the
    // rest of the guards, read in the same pass): 0 all audited, 1 one
    // without a state, 2 one neither audited nor without a state. The sums
    // are taken only when every row is audited.
    std::vector<Person> people;
    bool changed = false;
    std::optional<QString> stateless;
    {
        db::Rows rows = sqlca.exec(
            QStringLiteral("SELECT f.xh, f.lwf, f.kk, t_gzry.gzdwdm, t_gzry.xh, t_gzry.xm, f.ready FROM "
                           "(SELECT xh, sum(lwf) AS lwf, sum(COALESCE(kk, 0)) AS kk, "
                           "max(CASE WHEN %2 THEN 0 WHEN %3 THEN 1 ELSE 2 END) AS ready "
                           "FROM t_ksry WHERE ks_id IN (%1) GROUP BY xh) f "
                           "LEFT JOIN t_gzry ON t_gzry.xh = f.xh ORDER BY f.xh")
                .arg(in, auditedFeeOf(QStringLiteral("t_ksry")), statelessFeeOf(QStringLiteral("t_ksry"))),
            examArgs);
        if (sqlca.sqlcode < 0)
            return db::failureOutcome(sqlca);
        const db::Dialect &d = sqlca.dialect();
        while (rows.next()) {
            const qint64 ready = rows.value(6).toLongLong();
            if (ready != 0) {
                // An exam no longer ready outweighs a fee without a state;
                // of these the first person by number is named.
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
    }
    if (changed)
        return db::refusedOutcome(TaxExamsChanged, ExamsChangedText);
    // A fee without a state is neither audited nor paid: the month stops at
    // it rather than leave the person's fee out unsaid.
    if (stateless)
        return db::refusedOutcome(TaxNoFeeState, *stateless + NoFeeStateText);

    // The tax items per person; nobody is paid or charged below zero.
    const db::Decimal zero(0);
    for (Person &p : people) {
        const bool withheld = !p.unit.isEmpty() && !free->contains(p.unit);
        // A person without a register row is not in the tax list and gets no
        // tax items: the record keeps the zeros of a new one.
        p.tax = TaxItems{zero, zero, zero, zero};
        if (p.registered)
            p.tax = computeTax(p.yflwf, p.kk, withheld, *rates);
        const auto below = [&](const Money &m) { return m && *m < zero; };
        if (below(p.yflwf) || below(p.kk) || below(p.tax.sflwf))
            return db::refusedOutcome(TaxNegativePay, personText(p.name, p.xh) + NegativePayText);
        // Both engines refuse alike what a record cannot hold.
        const auto beyond = [&](const Money &m) { return m && (*m >= RecordLimit || *m <= -RecordLimit); };
        if (beyond(p.yflwf) || beyond(p.kk) || beyond(p.tax.ks1) || beyond(p.tax.ks2) || beyond(p.tax.ks3)
            || beyond(p.tax.sflwf))
            return db::refusedOutcome(TaxTooLarge, personText(p.name, p.xh) + TooLargeText);
    }

    const db::Dialect &d = sqlca.dialect();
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
    return finish(sqlca, tx, beforeCommit, int(people.size()));
}

db::WriteOutcome clearMonth(db::Sqlca &sqlca, const TaxMonth &month, const BeforeCommit &beforeCommit)
{
    db::Transaction tx(sqlca);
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
    return finish(sqlca, tx, beforeCommit, deleted);
}

bool lockMonth(db::Transaction &tx, const TaxMonth &month)
{
    db::Sqlca &sqlca = tx.sqlca();
    if (!tx.usable() || !lockRecords(sqlca))
        return false;
    QList<qint64> exams;
    {
        db::Rows rows = sqlca.exec(QStringLiteral("SELECT ks_id FROM t_ksjh WHERE ksnd = ? AND ksyf = ?"),
                                   {month.year, month.month});
        if (sqlca.sqlcode < 0)
            return false;
        while (rows.next())
            exams << rows.value(0).toLongLong();
    }
    return lockExams(tx, exams);
}

QString feeLeftAuditOf(const QString &record)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM t_ksry INNER JOIN t_ksjh ON t_ksry.ks_id = t_ksjh.ks_id "
                          "WHERE t_ksry.xh = %1.xh AND t_ksjh.ksnd = %1.ksnd AND t_ksjh.ksyf = %1.ksyf AND NOT %2)")
        .arg(record, auditedFeeOf(QStringLiteral("t_ksry"), true));
}

db::WriteOutcome noneLeftAudit(db::Sqlca &sqlca, const TaxMonth &month)
{
    const auto held =
        firstPerson(sqlca,
                    QStringLiteral("SELECT t_kgs.xh, t_gzry.xm FROM t_kgs LEFT JOIN t_gzry ON t_gzry.xh = t_kgs.xh "
                                   "WHERE t_kgs.ksnd = ? AND t_kgs.ksyf = ? AND %1 ORDER BY t_kgs.xh")
                        .arg(feeLeftAuditOf(QStringLiteral("t_kgs"))),
                    {month.year, month.month});
    if (!held)
        return db::failureOutcome(sqlca);
    if (!held->isEmpty())
        return db::refusedOutcome(TaxNotAudited, *held + LeftAuditText);
    return db::doneOutcome(0);
}

db::WriteOutcome setMonthPaid(db::Sqlca &sqlca, const TaxMonth &month, bool paid, const BeforeCommit &beforeCommit)
{
    db::Transaction tx(sqlca);
    if (!tx.ok() || !lockMonth(tx, month))
        return db::failureOutcome(sqlca);
    const db::Params args{month.year, month.month};
    if (paid) {
        if (db::WriteOutcome checked = noneLeftAudit(sqlca, month); !checked.done())
            return checked;
    }
    // Only the rows in the from-state move: a person added or entered after
    // the month was computed was never audited nor taxed, and stays as is.
    db::Params stateArgs{paid ? QStringLiteral("3") : QStringLiteral("2"), paid ? QStringLiteral("2") : QStringLiteral("3")};
    stateArgs << args;
    if (!sqlca.run(QStringLiteral("UPDATE t_kgs SET zt = ? WHERE ksnd = ? AND ksyf = ?"),
                   {paid ? QStringLiteral("1") : QStringLiteral("0"), month.year, month.month}))
        return db::failureOutcome(sqlca);
    const int records = int(sqlca.sqlnrows);
    if (!sqlca.run(QStringLiteral("UPDATE t_ksry SET lwfsh = ? WHERE lwfsh = ? AND ks_id IN "
                                  "(SELECT ks_id FROM t_ksjh WHERE ksnd = ? AND ksyf = ?)"),
                   stateArgs))
        return db::failureOutcome(sqlca);
    return finish(sqlca, tx, beforeCommit, records);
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
