// Two clients and the tax month: while another client works on a ticked exam
// (it holds the exam's lock), computing the month waits briefly, fails as
// busy and writes no record and no exam mark.
#include "TaxFixture.h"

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

RUVO_DB_TEST_SUITE(TaxMonthLockTest);

} // namespace
