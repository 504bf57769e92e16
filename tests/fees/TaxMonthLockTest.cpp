// Two clients and the tax month: while another client works on a ticked exam
// (it holds the exam's lock), computing the month waits briefly, fails as
// busy and writes no record and no exam mark.
#include "TaxFixture.h"
#include "tests/support/StoppedWrites.h"

#include "fees/adjust/DutyAdjustment.h"
#include "fees/tax/TaxMonth.h"
#include "platform/db/ExamLock.h"

using namespace feestest;

namespace {

class TaxMonthLockTest : public TaxTest {
protected:
    void SetUp() override
    {
        TaxTest::SetUp();
        exam(12, QStringLiteral("春季高考"));
        fee(12, person(QStringLiteral("甲"), QStringLiteral("430102001"), QStringLiteral("1")), 300, QStringLiteral("20"));
    }
};

TEST_P(TaxMonthLockTest, ComputingWaitsForTheTickedExams)
{
    const fees::TaxMonth march{QStringLiteral("2026"), QStringLiteral("03")};
    {
        const auto other = otherClientHoldingLock(12);
        EXPECT_EQ(cameTo(fees::computeMonth(sqlca(), march, {12})), Busy);
        EXPECT_TRUE(db::isExamBusy(sqlca()));
        EXPECT_FALSE(sqlca().inTransaction());
    }
    EXPECT_EQ(records(), 0);
    EXPECT_EQ(examMark(12), QStringLiteral("0/0000/00"));
    EXPECT_EQ(cameTo(fees::computeMonth(sqlca(), march, {12})), Done);
    EXPECT_EQ(records(), 1);
}

// Another client holds the exam (on SQLite the database) a little longer
// than the bound, then lets go: each write of the month, and the pool's
// clean-up on the exam choice, ends busy, stores nothing, leaves the
// connection idle, and the client's next save is stored.
TEST_P(TaxMonthLockTest, EachHeldJustPastTheBoundEndsBusyAndTheNextSaveIsStored)
{
    const fees::TaxMonth march{QStringLiteral("2026"), QStringLiteral("03")};
    const fees::TaxMonth april{QStringLiteral("2026"), QStringLiteral("04")};
    ASSERT_TRUE(fees::computeMonth(sqlca(), march, {12}).done());
    exam(13, QStringLiteral("秋季高考"));
    const qint64 second = person(QStringLiteral("乙"), QStringLiteral("430102001"), QStringLiteral("2"));
    fee(13, second, 200, QStringLiteral("10"));
    db().exec(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm) VALUES (13, ?, '01')"), {second});
    ASSERT_TRUE(db().commit());
    auto month = [&](const db::WriteOutcome &out) { return testsupport::told(out, sqlca()); };
    // The month's records (on PostgreSQL the clear waits for them alone).
    const auto holdingRecords = testsupport::holdingTables({QStringLiteral("t_kgs")});
    login(regtest::Role::Administrator); // the finance window's operator, read again by each write
    testsupport::expectEachHeldOrStoppedStoresNothing(
        db(), sqlca(),
        {
            {"computing a month", testsupport::holdingExam(13),
             [&] { return month(fees::computeMonth(sqlca(), april, {13})); }},
            {"clearing a month", holdingRecords, [&] { return month(fees::clearMonth(sqlca(), march)); }},
            {"paying a month", holdingRecords,
             [&] { return month(payMonth(march)); }},
            // (All of the month's exams are locked by one statement.)
            {"paying a month while its exam is held", testsupport::holdingExam(12),
             [&] { return month(payMonth(march)); }},
            {"suspending a month", holdingRecords, [&] { return month(fees::suspendMonth(sqlca(), march)); }},
            {"suspending a month while its exam is held", testsupport::holdingExam(12),
             [&] { return month(fees::suspendMonth(sqlca(), march)); }},
            {"pool clean-up", testsupport::holdingExam(13),
             [&] { return testsupport::told(fees::dropOnDutyFromPool(sqlca(), 13), sqlca()); }},
        });
}

RUVO_DB_TEST_SUITE(TaxMonthLockTest);

} // namespace
