// Recommendations of many units on one exam between clients on the shared
// server: the saves of two units pass each other, two of one unit take
// turns, and a save waits for the work that holds the whole exam (archiving,
// allocation, publication) and that work for it. The clients take turns by
// what the server shows of them (a backend queued for a lock), not by time.
#include "StaffingFixture.h"
#include "tests/support/LockWaits.h"

#include "platform/db/ExamLock.h"
#include "staffing/recommend/Recommendation.h"
#include "platform/db/Transaction.h"

using namespace stafftest;

namespace {

class RecommendLocksTest : public StaffingTest {};

TEST_P(RecommendLocksTest, UnitsPassEachOtherAndTheWholeExamWaits)
{
    if (!isPostgres())
        GTEST_SKIP() << "the embedded database has one writer at a time";
    exam(12, QStringLiteral("春季高考"));
    const QString first = QStringLiteral("430102001"), second = QStringLiteral("430102002");
    struct Case {
        const char *name;
        std::function<bool(db::Transaction &)> held; // what the other client holds
        QString unit;                                // the unit saving; empty: an authority user's save
        bool passes;                                 // stored while the other still holds; else after it
    };
    const Case cases[] = {
        {"another unit's save", [&](db::Transaction &tx) { return db::lockExamUnit(tx, 12, first, 1000).has_value(); },
         second, true},
        {"a site's fee save at the same school",
         [&](db::Transaction &tx) { return db::lockExamSite(tx, 12, first, 1000).has_value(); }, first, true},
        {"another exam's whole work", [&](db::Transaction &tx) { return db::lockExam(tx, 13, 1000).has_value(); },
         first, true},
        {"the same unit's save", [&](db::Transaction &tx) { return db::lockExamUnit(tx, 12, first, 1000).has_value(); },
         first, false},
        {"the exam's whole work (archiving, allocation)",
         [&](db::Transaction &tx) { return db::lockExam(tx, 12, 1000).has_value(); }, second, false},
        {"an authority user's save, a unit's save under way",
         [&](db::Transaction &tx) { return db::lockExamUnit(tx, 12, first, 1000).has_value(); }, QString(), false},
    };
    int stored = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString unit = c.unit.isEmpty() ? second : c.unit;
        const qint64 xh = person(QStringLiteral("推荐%1").arg(stored), unit, QStringLiteral("1"));
        testsupport::OtherClientTransaction other(db().settings(), c.held, 60000, false);
        ASSERT_TRUE(other.ok()) << other.error().toStdString();
        const staffing::StaffScope scope{!c.unit.isEmpty(), c.unit};
        db::WriteOutcome out;
        testsupport::ClientThread saving(db().settings(), [&](db::Sqlca &s) {
            out = staffing::recommendStaff(s, scope, 12, QStringLiteral("01"), {{xh, QStringLiteral("推荐")}});
            return out.done();
        });
        if (c.passes) {
            EXPECT_TRUE(saving.result()) << out.refusal.toStdString();
            EXPECT_FALSE(other.ended());
        } else {
            ASSERT_TRUE(testsupport::waitUntilWaiting(sqlca(), saving.backend()));
            EXPECT_FALSE(saving.finished());
            other.release();
            EXPECT_TRUE(saving.result()) << out.refusal.toStdString();
        }
        ++stored;
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_ksry_tj WHERE ks_id = 12 AND xh = ?"), {xh}).toInt(), 1);
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_ksry_tj WHERE ks_id = 12")).toInt(), stored);
    // The other way round: the exam's whole work waits for a unit's save
    // under way.
    {
        testsupport::OtherClientTransaction unitSave(
            db().settings(), [&](db::Transaction &tx) { return db::lockExamUnit(tx, 12, first, 1000).has_value(); },
            60000, false);
        ASSERT_TRUE(unitSave.ok()) << unitSave.error().toStdString();
        testsupport::ClientThread archiving(db().settings(), [](db::Sqlca &s) {
            testsupport::Writes writes(s);
            const bool had = db::lockExam(writes.begun(), 12, 20000).has_value();
            writes.rollback();
            return had;
        });
        ASSERT_TRUE(testsupport::waitUntilWaiting(sqlca(), archiving.backend()));
        unitSave.release();
        EXPECT_TRUE(archiving.result());
    }
}

RUVO_DB_TEST_SUITE(RecommendLocksTest);

} // namespace
