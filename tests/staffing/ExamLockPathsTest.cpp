// The staffing writes that read an exam's shared rows take the exam's lock:
// while another client holds it (in the middle of its own write on the
// exam), each of them waits briefly, is refused as busy and stores nothing.
#include "StaffingFixture.h"
#include "tests/support/HeldWrites.h"

#include "platform/db/ExamLock.h"
#include "staffing/publish/Publication.h"
#include "staffing/recommend/Recommendation.h"
#include "staffing/recruit/Recruitment.h"

using namespace stafftest;

namespace {

class ExamLockPathsTest : public StaffingTest {
protected:
    void SetUp() override
    {
        StaffingTest::SetUp();
        exam(12, QStringLiteral("春季高考"));
        site(12, QStringLiteral("430102002"), {1}, 0, 2);
        for (int p = 1; p <= 2; ++p) {
            const qint64 xh = person(QStringLiteral("监考%1").arg(p), QStringLiteral("430102001"), QStringLiteral("1"));
            db().exec(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm, sh, gzdwdm, fz, y_e_s) "
                                     "VALUES (12, ?, '01', '1', '430102002', 1, ?)"),
                      {xh, p});
            db().commit();
        }
        free = person(QStringLiteral("新人"), QStringLiteral("430102001"), QStringLiteral("2"));
    }
    int rows(const char *table)
    {
        return scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE ks_id = 12").arg(QLatin1String(table))).toInt();
    }
    qint64 free = 0;
};

TEST_P(ExamLockPathsTest, EachWaitsForTheExamAndStoresNothingWhileItIsBusy)
{
    // (On SQLite the wait for another client's write lock is the action's bound: a short one.)
    const testsupport::StandingWait bound(500);
    struct Case {
        const char *name;
        std::function<bool()> busy; // runs the write; true when it was refused as busy
    };
    const Case cases[] = {
        {"recommendation",
         [&] {
             const auto out = staffing::recommendStaff(sqlca(), {false, {}}, 12, QStringLiteral("02"),
                                                       {{free, QStringLiteral("新人")}});
             // On SQLite the transaction's own begin is the lock it waits for.
             return out.result == db::WriteResult::Busy
                    && out.refusal.startsWith(isPostgres() ? examBusyText() : db::Sqlca::BusyText);
         }},
        {"random recruitment",
         [&] {
             const auto error = staffing::storeRecruits(sqlca(), 12, {free});
             return !error.done() && error.refusal.startsWith(examBusyText());
         }},
        {"publication",
         [&] { return staffing::publishExam(sqlca(), 12).result == db::WriteResult::Busy; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            const auto other = otherClientHoldingLock(12);
            EXPECT_TRUE(c.busy());
            EXPECT_FALSE(sqlca().inTransaction());
        }
        EXPECT_EQ(rows("t_ksry_tj"), 2);
        EXPECT_EQ(rows("t_ksry"), 0);
    }
    // A lock of one of the exam's sites (a draw, a fee save) holds the exam too.
    {
        const auto other = otherClientHoldingLock(12, QStringLiteral("430102002"));
        EXPECT_EQ(staffing::publishExam(sqlca(), 12).result, db::WriteResult::Busy);
    }
    // Once the other client is done, the same writes go through.
    EXPECT_TRUE(staffing::recommendStaff(sqlca(), {false, {}}, 12, QStringLiteral("02"), {{free, QStringLiteral("新人")}})
                    .done());
    EXPECT_EQ(staffing::publishExam(sqlca(), 12).result, db::WriteResult::Done);
    EXPECT_EQ(rows("t_ksry"), 2);
}

// Another client holds the exam (on SQLite the database) a little longer
// than the bound, then lets go: each write ends busy and stores nothing,
// leaves no transaction open on the connection, and the client's next save
// is really stored, as another connection sees.
TEST_P(ExamLockPathsTest, EachHeldJustPastTheBoundEndsBusyAndTheNextSaveIsStored)
{
    testsupport::expectEachHeldPastTheBoundEndsBusy(
        db(), sqlca(),
        {
            {"recommendation", testsupport::holdingExam(12),
             [&] {
                 return testsupport::told(staffing::recommendStaff(sqlca(), {false, {}}, 12, QStringLiteral("02"),
                                                                   {{free, QStringLiteral("新人")}}),
                                          sqlca());
             }},
            {"random recruitment", testsupport::holdingExam(12),
             [&] { return testsupport::told(staffing::storeRecruits(sqlca(), 12, {free}), sqlca()); }},
            {"publication", testsupport::holdingExam(12),
             [&] { return testsupport::told(staffing::publishExam(sqlca(), 12), sqlca()); }},
        });
}

// Two clients: a placement another client takes back after the publication
// window read the exam leaves a group short; the publication reads the
// groups again under the lock and publishes nothing.
TEST_P(ExamLockPathsTest, PublicationReadsTheGroupsAgain)
{
    const qint64 placed = scalar(QStringLiteral("SELECT max(xh) FROM t_ksry_tj WHERE ks_id = 12")).toLongLong();
    otherClient(QStringLiteral("UPDATE t_ksry_tj SET gzdwdm = NULL, fz = 0, y_e_s = 0 WHERE ks_id = 12 AND xh = ?"),
                {placed});
    staffing::MissingGroup gap;
    const auto out = staffing::publishExam(sqlca(), 12, &gap);
    EXPECT_TRUE(out.refused(staffing::Incomplete));
    EXPECT_EQ(gap.group, 1);
    EXPECT_EQ(rows("t_ksry"), 0);
    EXPECT_EQ(rows("t_ksry_tj"), 2);
}

RUVO_DB_TEST_SUITE(ExamLockPathsTest);

} // namespace
