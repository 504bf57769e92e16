// The exam lock between two clients on the shared server: an exam lock keeps
// out the exam's other locks and its site locks, site locks of two sites
// pass each other, a lock that waits too long reads as a busy exam, and the
// lock's wait ends with the lock.
#include "tests/support/TestDb.h"

#include "platform/db/ExamLock.h"

#include <QElapsedTimer>

#include <chrono>
#include <thread>

namespace {

class ExamLockTest : public testsupport::DbTest {};

TEST_P(ExamLockTest, SecondClientWaitsThenHearsTheExamIsBusy)
{
    if (!isPostgres())
        GTEST_SKIP() << "the embedded database has one writer at a time";
    db::Sqlca other(QStringLiteral("other_client"));
    ASSERT_TRUE(other.connect(db().settings()));
    struct Case {
        const char *held;  // "exam" or a site code
        const char *asked; // likewise
        qint64 askedExam;
        bool granted;
    };
    const Case cases[] = {
        {"exam", "exam", 1, false}, {"exam", "430102001", 1, false}, {"430102001", "exam", 1, false},
        {"430102001", "430102001", 1, false}, {"430102001", "430102002", 1, true}, {"exam", "exam", 2, true},
    };
    auto lock = [](db::Sqlca &s, const char *what, qint64 exam, int waitMs) {
        return QByteArray(what) == "exam" ? db::lockExam(s, exam, waitMs)
                                          : db::lockExamSite(s, exam, QString::fromLatin1(what), waitMs);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.held) + " / " + c.asked + " of exam " + std::to_string(c.askedExam));
        ASSERT_TRUE(lock(other, c.held, 1, 1000)) << other.sqlerrtext.toStdString();
        EXPECT_EQ(lock(sqlca(), c.asked, c.askedExam, 200), c.granted);
        EXPECT_EQ(db::isExamBusy(sqlca()), !c.granted);
        sqlca().rollback();
        other.rollback();
    }
    // A system kept in another schema of the same database has locks of its
    // own: its exam 1 and site 430102001 are not ours.
    {
        db::Sqlca elsewhere(QStringLiteral("other_schema_client"));
        testsupport::ScratchDb otherSchema(db::Engine::Postgres, false, &elsewhere);
        ASSERT_TRUE(db::lockExam(elsewhere, 1, 1000)) << elsewhere.sqlerrtext.toStdString();
        EXPECT_TRUE(db::lockExam(sqlca(), 1, 200));
        sqlca().rollback();
        elsewhere.rollback();
        ASSERT_TRUE(db::lockExamSite(elsewhere, 1, QStringLiteral("430102001"), 1000));
        EXPECT_TRUE(db::lockExamSite(sqlca(), 1, QStringLiteral("430102001"), 200));
        sqlca().rollback();
        elsewhere.rollback();
    }
    // Once the holder's transaction ends, the lock is free.
    ASSERT_TRUE(db::lockExam(other, 1, 1000));
    ASSERT_TRUE(other.commit());
    EXPECT_TRUE(db::lockExam(sqlca(), 1, 200));
    sqlca().rollback();
    other.disconnect();
}

// The wait is bounded for the lock alone: once it is had, the transaction's
// later statements wait as they did before (a setting of its own included).
TEST_P(ExamLockTest, TheLocksWaitBoundEndsWithTheLock)
{
    if (!isPostgres())
        GTEST_SKIP() << "the embedded database bounds its waits per connection";
    auto setting = [&] { return sqlca().scalar(QStringLiteral("SELECT current_setting('lock_timeout')"))->toString(); };
    const QString standing = setting();
    ASSERT_TRUE(db::lockExam(sqlca(), 1, 300)) << sqlca().sqlerrtext.toStdString();
    EXPECT_EQ(setting(), standing);
    ASSERT_TRUE(db::lockExamSite(sqlca(), 1, QStringLiteral("430102001"), 300)) << sqlca().sqlerrtext.toStdString();
    EXPECT_EQ(setting(), standing);
    sqlca().rollback();
    ASSERT_TRUE(sqlca().begin());
    ASSERT_TRUE(sqlca().run(QStringLiteral("SET LOCAL lock_timeout = 4321")));
    ASSERT_TRUE(db::lockExamSite(sqlca(), 1, QStringLiteral("430102001"), 300)) << sqlca().sqlerrtext.toStdString();
    EXPECT_EQ(setting(), QStringLiteral("4321ms"));
    sqlca().rollback();
    // Every wait of the session is bounded; a transaction that lifted the
    // bound gets the standing one back with the lock, never none at all.
    EXPECT_EQ(standing, QStringLiteral("%1ms").arg(db::standingWait()).replace(QStringLiteral("000ms"), QStringLiteral("s")));
    ASSERT_TRUE(sqlca().begin());
    ASSERT_TRUE(sqlca().run(QStringLiteral("SET LOCAL lock_timeout = 0")));
    ASSERT_TRUE(db::lockExam(sqlca(), 1, 300)) << sqlca().sqlerrtext.toStdString();
    EXPECT_EQ(setting(), standing);
    sqlca().rollback();
}

// Taken inside a unit of atomic(), the lock is part of that unit and its
// bound ends with it all the same.
TEST_P(ExamLockTest, LockInsideAUnitBoundsOnlyItsOwnWait)
{
    if (!isPostgres())
        GTEST_SKIP() << "the embedded database bounds its waits per connection";
    auto setting = [&] { return sqlca().scalar(QStringLiteral("SELECT current_setting('lock_timeout')"))->toString(); };
    const QString standing = setting();
    ASSERT_TRUE(sqlca().atomic([&] { return db::lockExamSite(sqlca(), 1, QStringLiteral("430102001"), 300); }))
        << sqlca().sqlerrtext.toStdString();
    EXPECT_EQ(setting(), standing);
    sqlca().rollback();
}

// Three clients: B works on exam 1; A deletes a register row and waits for
// the registers' lock (exclusive) until B is done; C saves in exam 12,
// which nobody else uses. A's wait holds up no one: on PostgreSQL C has its
// lock at once; on SQLite, where every lock is the one write transaction,
// C is told that another client is writing, not that its exam is busy. A
// is told what it waited for.
TEST_P(ExamLockTest, AWaitingRegisterDeleteStallsNoExam)
{
    testsupport::OtherClientTransaction b(
        db().settings(), [](db::Sqlca &s) { return db::lockExam(s, 1, 1000); }, 4000, false);
    ASSERT_TRUE(b.ok()) << b.error().toStdString();
    QString aSaid;
    bool aHad = true;
    std::thread a([&] {
        db::Sqlca s(QStringLiteral("register_delete"));
        if (!s.connect(db().settings()))
            return;
        aHad = db::lockRegisters(s, true, 2500);
        aSaid = db::isExamBusy(s) ? db::busyText(s) : s.errorMessage();
        s.rollback();
        s.disconnect();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // A is waiting now
    QElapsedTimer c;
    c.start();
    const bool cHad = db::lockExamSite(sqlca(), 12, QStringLiteral("430102001"), 1000);
    const qint64 cWaited = c.elapsed();
    const bool cBusy = db::isExamBusy(sqlca());
    const QString cSaid = db::busyText(sqlca());
    const QString cExplained = sqlca().errorMessage();
    sqlca().rollback();
    a.join();
    EXPECT_FALSE(aHad);
    EXPECT_FALSE(b.ended());
    if (isPostgres()) {
        EXPECT_TRUE(cHad) << cExplained.toStdString();
        EXPECT_LT(cWaited, 500);
        EXPECT_EQ(aSaid, db::RegisterUsersBusyText);
    } else {
        EXPECT_FALSE(cHad);
        EXPECT_TRUE(cBusy);
        EXPECT_EQ(cSaid, db::WritingBusyText);
        EXPECT_TRUE(cExplained.startsWith(db::WritingBusyText)) << cExplained.toStdString();
        EXPECT_EQ(aSaid, db::WritingBusyText);
    }
    // Once A and B are gone the exam locks pass freely again; a register
    // delete in progress holds them up, and they say so.
    b.release();
    if (isPostgres()) {
        db::Sqlca deleting(QStringLiteral("register_deleting"));
        ASSERT_TRUE(deleting.connect(db().settings()));
        ASSERT_TRUE(db::lockRegisters(deleting, true, 500));
        EXPECT_FALSE(db::lockExam(sqlca(), 12, 200));
        EXPECT_EQ(db::busyText(sqlca()), db::RegistersBusyText);
        EXPECT_EQ(sqlca().errorMessage().section(u'\n', 0, 0), db::RegistersBusyText);
        sqlca().rollback();
        EXPECT_FALSE(db::lockRegisters(sqlca(), false, 200));
        EXPECT_EQ(db::busyText(sqlca()), db::RegistersBusyText);
        sqlca().rollback();
        deleting.rollback();
        EXPECT_TRUE(db::lockExam(sqlca(), 12, 200));
        EXPECT_EQ(db::busyText(sqlca()), db::ExamBusyText);
        sqlca().rollback();
    }
}

} // namespace

RUVO_DB_TEST_SUITE(ExamLockTest);
