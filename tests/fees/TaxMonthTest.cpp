// The writes of a tax month on the database: the computation from the ticked
// exams with its guards read again inside the transaction, all or nothing
// under an injected failure; clearing refused for a paid month; paying and
// suspending.
#include "TaxFixture.h"

#include "fees/tax/TaxMonth.h"

#include <QRegularExpression>

using namespace feestest;
using fees::TaxMonth;

namespace {

const TaxMonth March{QStringLiteral("2026"), QStringLiteral("03")};

class TaxMonthTest : public TaxTest {
protected:
    void SetUp() override
    {
        TaxTest::SetUp();
        exam(12, QStringLiteral("春季高考"));
        exam(13, QStringLiteral("成人高考"));
        exam(14, QStringLiteral("自学考试"));
        p1 = person(QStringLiteral("甲"), QStringLiteral("430102001"), QStringLiteral("1"));
        p2 = person(QStringLiteral("乙"), QStringLiteral("430102003"), QStringLiteral("2"));
        p3 = person(QStringLiteral("丙"), QStringLiteral("430102002"), QStringLiteral("1"));
        fee(12, p1, 300, QStringLiteral("20"));
        fee(13, p1, 900, QStringLiteral("20.5"));
        fee(12, p2, 5000, QStringLiteral("0"));
        fee(13, p3, 4001, QStringLiteral("0"));
        fee(14, p3, 100, QStringLiteral("0"));
    }
    qint64 p1 = 0, p2 = 0, p3 = 0;
};

TEST_P(TaxMonthTest, ComputesOneRecordPerPersonAndMarksTheExams)
{
    setRate(4, "0", "0", "0.05");
    ASSERT_EQ(cameTo(fees::computeMonth(sqlca(), March, {12, 13})), Done);
    struct Row {
        qint64 xh;
        const char *yflwf, *kk, *ks1, *ks2, *sflwf;
    };
    const Row rows[] = {
        {p1, "1200", "40.5", "60", "80", "1019.5"},    // two exams, second band
        {p2, "5000", "0", "250", "0", "4750"},         // unit without withholding
        {p3, "4001", "0", "200.05", "640.16", "3160.79"}, // third band
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.xh);
        EXPECT_EQ(record(March.year, March.month, r.xh, QStringLiteral("yflwf")), QString::fromLatin1(r.yflwf));
        EXPECT_EQ(record(March.year, March.month, r.xh, QStringLiteral("kk")), QString::fromLatin1(r.kk));
        EXPECT_EQ(record(March.year, March.month, r.xh, QStringLiteral("ks1")), QString::fromLatin1(r.ks1));
        EXPECT_EQ(record(March.year, March.month, r.xh, QStringLiteral("ks2")), QString::fromLatin1(r.ks2));
        EXPECT_EQ(record(March.year, March.month, r.xh, QStringLiteral("ks3")), QStringLiteral("0"));
        EXPECT_EQ(record(March.year, March.month, r.xh, QStringLiteral("sflwf")), QString::fromLatin1(r.sflwf));
        EXPECT_EQ(record(March.year, March.month, r.xh, QStringLiteral("zt")), QStringLiteral("0"));
    }
    EXPECT_EQ(records(), 3);
    EXPECT_EQ(examMark(12), QStringLiteral("1/2026/03"));
    EXPECT_EQ(examMark(13), QStringLiteral("1/2026/03"));
    EXPECT_EQ(examMark(14), QStringLiteral("0/0000/00"));
}

TEST_P(TaxMonthTest, AnEmptyDeductionCountsAsNone)
{
    // p2's deduction was never entered in either exam; p1's in one of two.
    fee(13, p2, 100, QStringLiteral("0"));
    db().exec(QStringLiteral("UPDATE t_ksry SET kk = NULL WHERE xh = ? OR (ks_id = 12 AND xh = ?)"), {p2, p1});
    db().commit();
    ASSERT_EQ(cameTo(fees::computeMonth(sqlca(), March, {12, 13})), Done);
    EXPECT_EQ(record(March.year, March.month, p2, QStringLiteral("kk")), QStringLiteral("0"));
    EXPECT_EQ(record(March.year, March.month, p2, QStringLiteral("sflwf")), QStringLiteral("5100"));
    EXPECT_EQ(record(March.year, March.month, p1, QStringLiteral("kk")), QStringLiteral("20.5"));
    EXPECT_EQ(record(March.year, March.month, p1, QStringLiteral("sflwf")), QStringLiteral("1099.5"));
}

TEST_P(TaxMonthTest, APersonWithoutARegisterRowGetsNoTaxItems)
{
    setRate(4, "0", "0", "0.05");
    const qint64 gone = p3 + 1000;
    fee(12, gone, 2000, QStringLiteral("10"));
    ASSERT_EQ(cameTo(fees::computeMonth(sqlca(), March, {12, 13})), Done);
    // The record holds the month's fee and deduction, and no item.
    EXPECT_EQ(record(March.year, March.month, gone, QStringLiteral("yflwf")), QStringLiteral("2000"));
    EXPECT_EQ(record(March.year, March.month, gone, QStringLiteral("kk")), QStringLiteral("10"));
    for (const char *item : {"ks1", "ks2", "ks3", "sflwf"})
        EXPECT_EQ(record(March.year, March.month, gone, QString::fromLatin1(item)), QStringLiteral("0")) << item;
    // The registered persons are taxed as before.
    EXPECT_EQ(record(March.year, March.month, p1, QStringLiteral("sflwf")), QStringLiteral("1019.5"));
}

TEST_P(TaxMonthTest, GuardsAreReadAgainInsideTheTransaction)
{
    // Another client computed the month meanwhile: nothing more is written.
    ASSERT_EQ(cameTo(fees::computeMonth(sqlca(), March, {12})), Done);
    EXPECT_EQ(cameTo(fees::computeMonth(sqlca(), March, {13})), fees::TaxRecordsExist);
    EXPECT_EQ(examMark(13), QStringLiteral("0/0000/00"));
    EXPECT_EQ(records(), 2);

    // A ticked exam already taxed, or one whose fees left the audited state.
    const TaxMonth april{QStringLiteral("2026"), QStringLiteral("04")};
    EXPECT_EQ(cameTo(fees::computeMonth(sqlca(), april, {12, 13})), fees::TaxExamsChanged);
    otherClient(QStringLiteral("UPDATE t_ksry SET lwfsh = '1' WHERE ks_id = 14"));
    EXPECT_EQ(cameTo(fees::computeMonth(sqlca(), april, {14})), fees::TaxExamsChanged);
    EXPECT_EQ(records(QStringLiteral("ksyf = '04'")), 0);
    EXPECT_EQ(examMark(14), QStringLiteral("0/0000/00"));
}

TEST_P(TaxMonthTest, AFailureBeforeTheCommitLeavesNothing)
{
    const auto fail = [](db::Sqlca &) { return false; };
    EXPECT_EQ(cameTo(fees::computeMonth(sqlca(), March, {12, 13}, fail)), Failed);
    EXPECT_EQ(records(), 0);
    EXPECT_EQ(examMark(12), QStringLiteral("0/0000/00"));
    // The exams can be taxed once, afterwards.
    ASSERT_EQ(cameTo(fees::computeMonth(sqlca(), March, {12, 13})), Done);

    EXPECT_EQ(cameTo(payMonth(March, fail)), Failed);
    EXPECT_EQ(records(QStringLiteral("zt = '1'")), 0);
    EXPECT_EQ(dutyCount(QStringLiteral("lwfsh = '3'")), 0);

    EXPECT_EQ(cameTo(fees::clearMonth(sqlca(), March, fail)), Failed);
    EXPECT_EQ(records(), 3);
    EXPECT_EQ(examMark(12), QStringLiteral("1/2026/03"));
}

TEST_P(TaxMonthTest, PaysSuspendsAndClearsOnlyAnUnpaidMonth)
{
    ASSERT_EQ(cameTo(fees::computeMonth(sqlca(), March, {12, 13})), Done);
    const TaxMonth april{QStringLiteral("2026"), QStringLiteral("04")};
    ASSERT_EQ(cameTo(fees::computeMonth(sqlca(), april, {14})), Done);

    ASSERT_EQ(cameTo(payMonth(March)), Done);
    EXPECT_EQ(records(QStringLiteral("ksyf = '03' AND zt = '1'")), 3);
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id IN (12, 13) AND lwfsh = '3'")), 4);
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 14 AND lwfsh = '2'")), 1);
    EXPECT_EQ(fees::paidCount(sqlca(), March), 3);

    EXPECT_EQ(cameTo(fees::clearMonth(sqlca(), March)), fees::TaxMonthPaid);
    EXPECT_EQ(records(QStringLiteral("ksyf = '03'")), 3);

    ASSERT_EQ(cameTo(fees::suspendMonth(sqlca(), March)), Done);
    EXPECT_EQ(records(QStringLiteral("zt = '1'")), 0);
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id IN (12, 13) AND lwfsh = '2'")), 4);

    ASSERT_EQ(cameTo(fees::clearMonth(sqlca(), March)), Done);
    EXPECT_EQ(records(QStringLiteral("ksyf = '03'")), 0);
    EXPECT_EQ(records(QStringLiteral("ksyf = '04'")), 1);
    EXPECT_EQ(examMark(12), QStringLiteral("0/0000/00"));
    EXPECT_EQ(examMark(14), QStringLiteral("1/2026/04"));
}

TEST_P(TaxMonthTest, PayingMovesOnlyAuditedRowsAndCancellingOnlyPaidOnes)
{
    ASSERT_EQ(cameTo(fees::computeMonth(sqlca(), March, {12, 13})), Done);
    // After the computation: a person added at '0' without a fee, who has no
    // record of the month.
    const qint64 late = person(QStringLiteral("后补"), QStringLiteral("430102001"), QStringLiteral("1"));
    duty(12, late, QStringLiteral("430102002"), QStringLiteral("02"));
    ASSERT_EQ(cameTo(payMonth(March)), Done);
    EXPECT_EQ(dutyValue(12, late, QStringLiteral("lwfsh")).toString(), QStringLiteral("0"));
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id IN (12, 13) AND lwfsh = '3'")), 4);

    ASSERT_EQ(cameTo(fees::suspendMonth(sqlca(), March)), Done);
    EXPECT_EQ(dutyValue(12, late, QStringLiteral("lwfsh")).toString(), QStringLiteral("0")); // never audited
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id IN (12, 13) AND lwfsh = '2'")), 4);
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id IN (12, 13) AND lwfsh = '3'")), 0);
}

// A person of the month whose fee row in one of its exams is no longer
// audited is left off the bank file; the month is then not paid at all,
// rather than marked paid for someone the bank is not told to pay.
TEST_P(TaxMonthTest, APayIsRefusedNamingAPersonWhoseFeeLeftTheAuditedState)
{
    const struct {
        const char *how;
        QString sql;
    } cases[] = {
        {"a second row submitted", QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, lwf, kk, lwfsh) "
                                                  "VALUES (13, ?, '430102002', '01', 300, 0, '1')")},
        {"a second row without a state", QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, lwf, kk, lwfsh) "
                                                        "VALUES (13, ?, '430102002', '01', 300, 0, NULL)")},
        {"its row emptied", QStringLiteral("UPDATE t_ksry SET lwfsh = '' WHERE ks_id = 12 AND xh = ?")},
        {"its row back at entry", QStringLiteral("UPDATE t_ksry SET lwfsh = '0' WHERE ks_id = 12 AND xh = ?")},
    };
    ASSERT_EQ(cameTo(fees::computeMonth(sqlca(), March, {12, 13})), Done);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        otherClient(c.sql, {p2});
        const db::WriteOutcome refused = payMonth(March);
        EXPECT_EQ(cameTo(refused), fees::TaxNotAudited);
        EXPECT_EQ(refused.refusal, QStringLiteral("乙（编号 %1）").arg(p2) + fees::LeftAuditText);
        EXPECT_EQ(records(QStringLiteral("zt = '1'")), 0);
        EXPECT_EQ(dutyCount(QStringLiteral("lwfsh = '3'")), 0);
        // Put right again, the month pays everybody.
        otherClient(QStringLiteral("DELETE FROM t_ksry WHERE ks_id = 13 AND xh = ?"), {p2});
        otherClient(QStringLiteral("UPDATE t_ksry SET lwfsh = '2' WHERE ks_id = 12 AND xh = ?"), {p2});
    }
    ASSERT_EQ(cameTo(payMonth(March)), Done);
    EXPECT_EQ(records(QStringLiteral("zt = '1'")), 3);
}

// After the computation the fee rows changed underneath it (another program,
// an older client, a direct write, a clear of an exam or of plans): a pay
// then pays only what the audited fees still add up to, or is refused
// naming the first person by number, with nothing marked paid. The month of
// the fixture: 甲 1200 (300 + 900) with 40.50 deducted, 乙 5000, 丙 4001.
TEST_P(TaxMonthTest, APayPaysOnlyWhatTheAuditedFeesStillAddUpTo)
{
    ASSERT_EQ(cameTo(fees::computeMonth(sqlca(), March, {12, 13})), Done);
    // A copy of 乙's record, to put it back after the case that deletes it.
    otherClient(QStringLiteral("CREATE TABLE kgs_kept AS SELECT * FROM t_kgs WHERE xh = %1").arg(p2));
    const qint64 late = person(QStringLiteral("后补"), QStringLiteral("430102001"), QStringLiteral("1"));
    const auto changed = [](const char *name, qint64 xh, const char *fee, const char *kk, const char *feeNow,
                            const char *kkNow) {
        return QString::fromUtf8(name) + QStringLiteral("（编号 %1）").arg(xh)
               + fees::FeesChangedText.arg(QString::fromLatin1(fee), QString::fromLatin1(kk),
                                           QString::fromLatin1(feeNow), QString::fromLatin1(kkNow));
    };
    const struct Case {
        const char *how;
        QString sql;
        db::Params args;
        int refusal;
        QString sentence;
        QString undo;
        db::Params undoArgs;
    } cases[] = {
        {"an audited fee added for a person without a record",
         QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, lwf, kk, lwfsh) "
                        "VALUES (12, ?, '430102002', '02', 500, 0, '2')"),
         {late}, fees::TaxFeeWithoutRecord,
         QStringLiteral("后补（编号 %1）").arg(late) + fees::FeeWithoutRecordText,
         QStringLiteral("DELETE FROM t_ksry WHERE xh = ?"), {late}},
        {"a fee raised and audited again", QStringLiteral("UPDATE t_ksry SET lwf = 400 WHERE ks_id = 12 AND xh = ?"),
         {p1}, fees::TaxFeesChanged,
         changed("甲", p1, "1200.00", "40.50", "1300.00", "40.50"),
         QStringLiteral("UPDATE t_ksry SET lwf = 300 WHERE ks_id = 12 AND xh = ?"), {p1}},
        {"a deduction changed", QStringLiteral("UPDATE t_ksry SET kk = ? WHERE ks_id = 13 AND xh = ?"),
         {QVariant::fromValue(db::Decimal(30)), p1},
         fees::TaxFeesChanged,
         changed("甲", p1, "1200.00", "40.50", "1200.00", "50.00"),
         QStringLiteral("UPDATE t_ksry SET kk = ? WHERE ks_id = 13 AND xh = ?"),
         {QVariant::fromValue(*db::Decimal::parse(u"20.5")), p1}},
        {"a person's only fee row deleted", QStringLiteral("DELETE FROM t_ksry WHERE ks_id = 12 AND xh = ?"), {p2},
         fees::TaxFeesChanged,
         changed("乙", p2, "5000.00", "0.00", "0.00", "0.00"),
         QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, lwf, kk, lwfsh) "
                        "VALUES (12, ?, '430102002', '01', 5000, 0, '2')"),
         {p2}},
        // The month's own record of a person taken away (by another
        // program): his audited fees have no record to be paid by.
        {"a person's record deleted", QStringLiteral("DELETE FROM t_kgs WHERE xh = ?"), {p2},
         fees::TaxFeeWithoutRecord, QStringLiteral("乙（编号 %1）").arg(p2) + fees::FeeWithoutRecordText,
         QStringLiteral("INSERT INTO t_kgs SELECT * FROM kgs_kept"), {}},
        {"an exam of the month no longer in the month",
         QStringLiteral("UPDATE t_ksjh SET kgs = '0', ksnd = '0000', ksyf = '00' WHERE ks_id = 13"), {},
         fees::TaxFeesChanged,
         changed("甲", p1, "1200.00", "40.50", "300.00", "20.00"),
         QStringLiteral("UPDATE t_ksjh SET kgs = '1', ksnd = '2026', ksyf = '03' WHERE ks_id = 13"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        otherClient(c.sql, c.args);
        const db::WriteOutcome refused = payMonth(March);
        EXPECT_EQ(cameTo(refused), c.refusal) << refused.refusal.toStdString();
        EXPECT_EQ(refused.refusal.toStdString(), c.sentence.toStdString());
        EXPECT_FALSE(sqlca().inTransaction());
        EXPECT_EQ(records(QStringLiteral("zt = '1'")), 0);
        EXPECT_EQ(dutyCount(QStringLiteral("lwfsh = '3'")), 0);
        otherClient(c.undo, c.undoArgs);
    }
    // Put right, the month pays: the people marked paid are those of the
    // records, each with every fee row the record summed.
    const db::WriteOutcome paid = payMonth(March);
    ASSERT_EQ(cameTo(paid), Done) << paid.refusal.toStdString();
    EXPECT_EQ(records(QStringLiteral("zt = '1'")), 3);
    EXPECT_EQ(dutyCount(QStringLiteral("lwfsh = '3'")), 4);
    EXPECT_EQ(dutyCount(QStringLiteral("lwfsh = '3' AND xh NOT IN (SELECT xh FROM t_kgs WHERE zt = '1')")), 0);
}

// A fee row without a state is not audited: the month is not computed while
// a ticked exam holds one, and the refusal names the person.
TEST_P(TaxMonthTest, AFeeWithoutAStateStopsTheMonthNamingThePerson)
{
    for (const QVariant &state : {QVariant(), QVariant(QString())}) {
        SCOPED_TRACE(state.isNull() ? "null" : "empty");
        otherClient(QStringLiteral("UPDATE t_ksry SET lwfsh = ? WHERE ks_id = 13 AND xh = ?"),
                    {state.isNull() ? QVariant(QMetaType(QMetaType::QString)) : state, p3});
        const db::WriteOutcome refused = fees::computeMonth(sqlca(), March, {12, 13});
        EXPECT_EQ(cameTo(refused), fees::TaxNoFeeState);
        EXPECT_EQ(refused.refusal, QStringLiteral("丙（编号 %1）").arg(p3) + fees::NoFeeStateText);
        EXPECT_EQ(records(), 0);
        EXPECT_EQ(examMark(13), QStringLiteral("0/0000/00"));
    }
    // An exam without such a row is computed as before.
    ASSERT_EQ(cameTo(fees::computeMonth(sqlca(), March, {12})), Done);
    EXPECT_EQ(records(), 2);
}

// Of several persons without a fee state the first by number is named; a fee
// row that is neither audited nor without a state, of a person numbered
// after them, refuses the exams instead.
TEST_P(TaxMonthTest, AnExamNoLongerReadyOutweighsAFeeWithoutAState)
{
    ASSERT_LT(p1, p2);
    otherClient(QStringLiteral("UPDATE t_ksry SET lwfsh = NULL WHERE ks_id = 13 AND xh = ?"), {p3});
    otherClient(QStringLiteral("UPDATE t_ksry SET lwfsh = '' WHERE ks_id = 13 AND xh = ?"), {p1});
    const db::WriteOutcome named = fees::computeMonth(sqlca(), March, {12, 13});
    EXPECT_EQ(cameTo(named), fees::TaxNoFeeState);
    EXPECT_EQ(named.refusal, QStringLiteral("甲（编号 %1）").arg(p1) + fees::NoFeeStateText);

    otherClient(QStringLiteral("UPDATE t_ksry SET lwfsh = '1' WHERE ks_id = 12 AND xh = ?"), {p2});
    EXPECT_EQ(cameTo(fees::computeMonth(sqlca(), March, {12, 13})), fees::TaxExamsChanged);
    EXPECT_EQ(records(), 0);
    EXPECT_EQ(examMark(12), QStringLiteral("0/0000/00"));
    EXPECT_EQ(examMark(13), QStringLiteral("0/0000/00"));
}

// A month's record holds amounts below 100,000,000 (numeric(12,4)): a total
// reached only by summing two exams is refused on both engines alike,
// naming the person, and nothing is written.
TEST_P(TaxMonthTest, AMonthBeyondWhatARecordHoldsIsRefusedNamingThePerson)
{
    const struct {
        int first, second;
        int outcome;
    } cases[] = {
        {60000000, 39999999, Done},
        {60000000, 40000000, fees::TaxTooLarge},
        {60000000, 50000000, fees::TaxTooLarge},
    };
    int ks = 20;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.second);
        const int a = ++ks, b = ++ks;
        exam(a, QStringLiteral("大额一"));
        exam(b, QStringLiteral("大额二"));
        const qint64 big = person(QStringLiteral("大额"), QStringLiteral("430102003"), QStringLiteral("1"));
        fee(a, big, c.first, QStringLiteral("0"));
        fee(b, big, c.second, QStringLiteral("0"));
        const TaxMonth month{QStringLiteral("2027"), QString::number(ks).right(2)};
        const db::WriteOutcome computed = fees::computeMonth(sqlca(), month, {a, b});
        ASSERT_EQ(cameTo(computed), c.outcome);
        if (c.outcome == Done) {
            EXPECT_EQ(record(month.year, month.month, big, QStringLiteral("yflwf")), QStringLiteral("99999999"));
            continue;
        }
        EXPECT_EQ(computed.refusal, QStringLiteral("大额（编号 %1）").arg(big) + fees::TooLargeText);
        EXPECT_EQ(records(QStringLiteral("ksnd = '2027' AND ksyf = ?"), {month.month}), 0);
        EXPECT_EQ(examMark(a), QStringLiteral("0/0000/00"));
    }
}

TEST_P(TaxMonthTest, TaxItemsAreStoredInCents)
{
    // 0.36% of 801 is 2.8836: each item is stored as 2.88 and the fee paid
    // out follows the stored items.
    setRate(4, "0", "0", "0.0036");
    setRate(5, "0", "0", "0.0036");
    const qint64 q1 = person(QStringLiteral("丁"), QStringLiteral("430102003"), QStringLiteral("1"));
    const qint64 q2 = person(QStringLiteral("戊"), QStringLiteral("430102001"), QStringLiteral("2"));
    exam(15, QStringLiteral("专升本"));
    fee(15, q1, 801, QStringLiteral("0"));
    fee(15, q2, 801, QStringLiteral("20.5"));
    ASSERT_EQ(cameTo(fees::computeMonth(sqlca(), March, {15})), Done);
    const struct {
        qint64 xh;
        const char *ks1, *ks2, *ks3, *sflwf;
    } rows[] = {{q1, "2.88", "0", "2.88", "795.24"}, {q2, "2.88", "0.2", "2.88", "774.54"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.xh);
        EXPECT_EQ(record(March.year, March.month, r.xh, QStringLiteral("ks1")), QString::fromLatin1(r.ks1));
        EXPECT_EQ(record(March.year, March.month, r.xh, QStringLiteral("ks2")), QString::fromLatin1(r.ks2));
        EXPECT_EQ(record(March.year, March.month, r.xh, QStringLiteral("ks3")), QString::fromLatin1(r.ks3));
        EXPECT_EQ(record(March.year, March.month, r.xh, QStringLiteral("sflwf")), QString::fromLatin1(r.sflwf));
    }
}

TEST_P(TaxMonthTest, NobodyIsTaxedIntoAPaymentBelowZero)
{
    exam(15, QStringLiteral("专升本"));
    const qint64 q = person(QStringLiteral("丁"), QStringLiteral("430102001"), QStringLiteral("1"));
    const struct {
        const char *name;
        int lwf;
        const char *kk;
    } cases[] = {{"deduction beside a fee of 0", 0, "20"}, {"deduction larger than the fee", 151, "200"},
                 {"negative fee", -151, "20"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("DELETE FROM t_ksry WHERE ks_id = 15"));
        ASSERT_TRUE(db().commit());
        fee(15, q, c.lwf, QString::fromLatin1(c.kk));
        fee(15, p1, 300, QStringLiteral("20"));
        const db::WriteOutcome refused = fees::computeMonth(sqlca(), March, {15});
        EXPECT_EQ(cameTo(refused), fees::TaxNegativePay);
        EXPECT_EQ(refused.refusal, QStringLiteral("丁（编号 %1）").arg(q) + fees::NegativePayText);
        EXPECT_EQ(records(), 0);
        EXPECT_EQ(examMark(15), QStringLiteral("0/0000/00"));
    }
    // A tax larger than what the deduction leaves: 20% of 200 and 180 of meals.
    db().exec(QStringLiteral("DELETE FROM t_ksry WHERE ks_id = 15"));
    ASSERT_TRUE(db().commit());
    setRate(4, "0", "0", "0.2");
    fee(15, q, 200, QStringLiteral("180"));
    EXPECT_EQ(cameTo(fees::computeMonth(sqlca(), March, {15})), fees::TaxNegativePay);
    EXPECT_EQ(records(), 0);
}

TEST(TaxYear, TrimsAndNeedsFourCharacters)
{
    EXPECT_EQ(fees::taxYear(QStringLiteral(" 2026")), QStringLiteral("2026"));
    EXPECT_EQ(fees::taxYear(QStringLiteral("20a6")), QStringLiteral("20a6"));
    EXPECT_FALSE(fees::taxYear(QStringLiteral("202 ")));
    EXPECT_FALSE(fees::taxYear(QString()));
}

RUVO_DB_TEST_SUITE(TaxMonthTest);

} // namespace
