// The exam lock between two clients on the shared server: an exam lock keeps
// out the exam's other locks and its site locks, site locks of two sites
// pass each other, a lock that waits too long reads as a busy exam, and the
// lock's wait ends with the lock.
#include "tests/support/LockWaits.h"
#include "tests/support/TestDb.h"

#include "platform/db/ExamLock.h"
#include "platform/db/UnitBatch.h"
#include "platform/db/Transaction.h"

#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>

namespace {

// A proof that a unit holds a lock is made by the lock alone.
static_assert(!std::is_default_constructible_v<db::ExamHeld> && !std::is_constructible_v<db::ExamHeld, qint64>);
static_assert(!std::is_default_constructible_v<db::ExamSiteHeld> &&
              !std::is_constructible_v<db::ExamSiteHeld, qint64, QString>);
static_assert(!std::is_default_constructible_v<db::ExamsHeld> &&
              !std::is_constructible_v<db::ExamsHeld, QList<qint64>>);
static_assert(!std::is_default_constructible_v<db::ExamUnitHeld> &&
              !std::is_constructible_v<db::ExamUnitHeld, qint64, QString>);

class ExamLockTest : public testsupport::DbTest {};

TEST_P(ExamLockTest, SecondClientWaitsThenHearsTheExamIsBusy)
{
    if (!isPostgres())
        GTEST_SKIP() << "the embedded database has one writer at a time";
    db::Sqlca other(QStringLiteral("other_client"));
    ASSERT_TRUE(other.connect(db().settings()));
    testsupport::Writes otherWrites(other);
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
    auto lock = [](db::Transaction &s, const char *what, qint64 exam, int waitMs) {
        return QByteArray(what) == "exam" ? db::lockExam(s, exam, waitMs).has_value()
                                          : db::lockExamSite(s, exam, QString::fromLatin1(what), waitMs).has_value();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.held) + " / " + c.asked + " of exam " + std::to_string(c.askedExam));
        ASSERT_TRUE(lock(otherWrites.begun(), c.held, 1, 1000)) << other.sqlerrtext.toStdString();
        EXPECT_EQ(lock(db().unit(), c.asked, c.askedExam, 200), c.granted);
        EXPECT_EQ(db::isExamBusy(sqlca()), !c.granted);
        db().rollback();
        otherWrites.rollback();
    }
    // A system kept in another schema of the same database has locks of its
    // own: its exam 1 and site 430102001 are not ours.
    {
        db::Sqlca elsewhere(QStringLiteral("other_schema_client"));
        testsupport::ScratchDb otherSchema(db::Engine::Postgres, false, &elsewhere);
        testsupport::Writes elsewhereWrites(elsewhere);
        ASSERT_TRUE(db::lockExam(elsewhereWrites.begun(), 1, 1000)) << elsewhere.sqlerrtext.toStdString();
        EXPECT_TRUE(db::lockExam(db().unit(), 1, 200));
        db().rollback();
        elsewhereWrites.rollback();
        ASSERT_TRUE(db::lockExamSite(elsewhereWrites.begun(), 1, QStringLiteral("430102001"), 1000));
        EXPECT_TRUE(db::lockExamSite(db().unit(), 1, QStringLiteral("430102001"), 200));
        db().rollback();
        elsewhereWrites.rollback();
    }
    // Once the holder's transaction ends, the lock is free.
    ASSERT_TRUE(db::lockExam(otherWrites.begun(), 1, 1000));
    ASSERT_TRUE(otherWrites.commit());
    EXPECT_TRUE(db::lockExam(db().unit(), 1, 200));
    db().rollback();
    other.disconnect();
}

// A unit's first reads go out with its locks: the tables' lock, the exams'
// locks and the reads in one round trip on PostgreSQL (with the unit's
// BEGIN), each read under the locks and in its order; on SQLite one after
// the other. A lock held by another client runs no read and reads as a busy
// exam.
TEST_P(ExamLockTest, TheUnitsFirstReadsGoWithItsLocks)
{
    db().exec(QStringLiteral("CREATE TABLE lock_rows (id integer PRIMARY KEY, note varchar(20))"));
    db().exec(QStringLiteral("INSERT INTO lock_rows (id, note) VALUES (1, '甲𠮷'), (2, NULL)"));
    ASSERT_TRUE(db().commit());
    std::optional<testsupport::LinkedConnection> linked;
    if (isPostgres())
        linked.emplace(db());
    db::Sqlca &s = linked ? linked->sqlca() : sqlca();
    // The lock on the table is this session's (PostgreSQL); 1 elsewhere.
    const QString tableHeld = isPostgres() ? QStringLiteral("SELECT count(*) FROM pg_locks WHERE pid = pg_backend_pid() "
                                                            "AND relation = CAST('lock_rows' AS regclass) AND granted "
                                                            "AND mode = 'ExclusiveLock'")
                                           : QStringLiteral("SELECT 1");
    {
        db::Transaction tx(s);
        ASSERT_TRUE(tx.ok());
        if (linked)
            linked->tripsSinceLast();
        db::UnitBatch reads(tx);
        const int notes = reads.add(QStringLiteral("SELECT id, note FROM lock_rows WHERE id >= ? ORDER BY id"), {1});
        const int held = reads.add(tableHeld);
        ASSERT_TRUE(db::lockExams(tx, {QStringLiteral("lock_rows")}, {2, 1, 2}, reads, 1000)) << s.errorMessage().toStdString();
        if (linked)
            EXPECT_EQ(linked->tripsSinceLast(), 1u);
        db::ReadRows r = reads.rows(notes);
        QStringList seen;
        while (r.next())
            seen << QStringLiteral("%1:%2").arg(r.value(0).toLongLong()).arg(r.isNull(1) ? QStringLiteral("NULL") : r.text(1));
        EXPECT_EQ(seen, (QStringList{QStringLiteral("1:甲𠮷"), QStringLiteral("2:NULL")}));
        db::ReadRows h = reads.rows(held);
        ASSERT_TRUE(h.next());
        EXPECT_EQ(h.value(0).toLongLong(), 1);
        EXPECT_FALSE(h.next());
    }
    EXPECT_FALSE(s.inTransaction());
    if (!isPostgres())
        return;
    // Another client holds exam 2, then the table (which waits the unit's
    // bound): nothing is read, and the exam is busy.
    const testsupport::StandingWait bound(300);
    db::Sqlca other(QStringLiteral("other_client"));
    ASSERT_TRUE(other.connect(db().settings()));
    testsupport::Writes otherWrites(other);
    const std::function<bool(db::Transaction &)> holds[] = {
        [](db::Transaction &tx) { return db::lockExam(tx, 2, 1000).has_value(); },
        [](db::Transaction &tx) {
            return tx.sqlca().run(tx.sqlca().sql().lockTables({QStringLiteral("lock_rows")}));
        },
    };
    for (const auto &hold : holds) {
        ASSERT_TRUE(hold(otherWrites.begun())) << other.errorMessage().toStdString();
        {
            db::Transaction tx(s);
            db::UnitBatch reads(tx);
            const int notes = reads.add(QStringLiteral("SELECT id FROM lock_rows"));
            EXPECT_FALSE(db::lockExams(tx, {QStringLiteral("lock_rows")}, {1, 2}, reads, 200));
            EXPECT_TRUE(db::isExamBusy(s));
            EXPECT_FALSE(reads.rows(notes).next());
        }
        EXPECT_FALSE(s.engineInTransaction());
        otherWrites.rollback();
    }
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
    ASSERT_TRUE(db::lockExam(db().unit(), 1, 300)) << sqlca().sqlerrtext.toStdString();
    EXPECT_EQ(setting(), standing);
    ASSERT_TRUE(db::lockExamSite(db().unit(), 1, QStringLiteral("430102001"), 300)) << sqlca().sqlerrtext.toStdString();
    EXPECT_EQ(setting(), standing);
    db().rollback();
    ASSERT_TRUE(db().begin());
    ASSERT_TRUE(db().run(QStringLiteral("SET LOCAL lock_timeout = 4321")));
    ASSERT_TRUE(db::lockExamSite(db().unit(), 1, QStringLiteral("430102001"), 300)) << sqlca().sqlerrtext.toStdString();
    EXPECT_EQ(setting(), QStringLiteral("4321ms"));
    db().rollback();
    // Every wait of the session is bounded; a transaction that lifted the
    // bound gets the standing one back with the lock, never none at all.
    EXPECT_EQ(standing, QStringLiteral("%1ms").arg(db::standingWait()).replace(QStringLiteral("000ms"), QStringLiteral("s")));
    ASSERT_TRUE(db().begin());
    ASSERT_TRUE(db().run(QStringLiteral("SET LOCAL lock_timeout = 0")));
    ASSERT_TRUE(db::lockExam(db().unit(), 1, 300)) << sqlca().sqlerrtext.toStdString();
    EXPECT_EQ(setting(), standing);
    db().rollback();
}

// Taken inside a group of the unit that is all or none, the lock is part of
// that unit and its bound ends with it all the same.
TEST_P(ExamLockTest, LockInsideAUnitBoundsOnlyItsOwnWait)
{
    if (!isPostgres())
        GTEST_SKIP() << "the embedded database bounds its waits per connection";
    auto setting = [&] { return sqlca().scalar(QStringLiteral("SELECT current_setting('lock_timeout')"))->toString(); };
    const QString standing = setting();
    ASSERT_TRUE(db().begin());
    ASSERT_TRUE(db().unit().allOrNone([&] {
        return db::lockExamSite(db().unit(), 1, QStringLiteral("430102001"), 300).has_value();
    })) << sqlca().sqlerrtext.toStdString();
    EXPECT_EQ(setting(), standing);
    db().rollback();
}

// Three clients: B works on exam 1; A deletes a register row and waits for
// the registers' lock (exclusive) until B is done; C saves in exam 12,
// which nobody else uses. A's wait holds up no one: on PostgreSQL C has its
// lock at once; on SQLite, where every lock is the one write transaction,
// C is told that another client is writing, not that its exam is busy. A
// is told what it waited for.
TEST_P(ExamLockTest, AWaitingRegisterDeleteStallsNoExam)
{
    // On SQLite every lock is the write transaction, whose wait is the
    // standing bound: shorter than B's work.
    const testsupport::StandingWait bound(isPostgres() ? db::standingWait() : 1000);
    testsupport::OtherClientTransaction b(
        db().settings(), [](db::Transaction &s) { return db::lockExam(s, 1, 1000).has_value(); }, 4000, false);
    ASSERT_TRUE(b.ok()) << b.error().toStdString();
    QString aSaid;
    bool aHad = true;
    // A's server process within its unit (0 on SQLite), once A is about to
    // ask for the lock; -1 when A could not connect.
    std::promise<qint64> aAsks;
    std::thread a([&] {
        db::Sqlca s(QStringLiteral("register_delete"));
        if (!s.connect(db().settings())) {
            aAsks.set_value(-1);
            return;
        }
        testsupport::Writes writes(s);
        db::Transaction &unit = writes.begun();
        aAsks.set_value(isPostgres() ? testsupport::backendOf(s) : 0);
        aHad = db::lockRegisters(unit, true, 2500);
        aSaid = db::isExamBusy(s) ? db::busyText(s) : s.errorMessage();
        writes.rollback();
        s.disconnect();
    });
    // C asks once A waits for the registers' lock, as the server shows it;
    // on SQLite, whose waits nobody else sees, once A asks.
    const qint64 aPid = aAsks.get_future().get();
    EXPECT_GE(aPid, 0) << "A did not connect";
    if (isPostgres() && aPid > 0) {
        EXPECT_TRUE(testsupport::waitUntilWaiting(sqlca(), aPid)) << "A never waited";
    }
    QElapsedTimer c;
    c.start();
    const bool cHad = db::lockExamSite(db().unit(), 12, QStringLiteral("430102001"), 1000).has_value();
    const qint64 cWaited = c.elapsed();
    const bool cBusy = db::isExamBusy(sqlca());
    const QString cSaid = db::busyText(sqlca());
    const QString cExplained = sqlca().errorMessage();
    db().rollback();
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
        testsupport::Writes deletingWrites(deleting);
        ASSERT_TRUE(db::lockRegisters(deletingWrites.begun(), true, 500));
        EXPECT_FALSE(db::lockExam(db().unit(), 12, 200));
        EXPECT_EQ(db::busyText(sqlca()), db::RegistersBusyText);
        EXPECT_EQ(sqlca().errorMessage().section(u'\n', 0, 0), db::RegistersBusyText);
        db().rollback();
        EXPECT_FALSE(db::lockRegisters(db().unit(), false, 200));
        EXPECT_EQ(db::busyText(sqlca()), db::RegistersBusyText);
        db().rollback();
        deletingWrites.rollback();
        EXPECT_TRUE(db::lockExam(db().unit(), 12, 200));
        EXPECT_EQ(db::busyText(sqlca()), db::ExamBusyText);
        db().rollback();
    }
}

// Clients queued for a busy exam hold nothing while they wait: the exam's
// lock is asked for before the registers' (held shared by every exam's
// work), so a register delete asked for meanwhile waits for the work under
// way alone and is had before the queue behind it, never refused.
TEST_P(ExamLockTest, ClientsQueuedForABusyExamHoldNoLockWhileTheyWait)
{
    if (!isPostgres())
        GTEST_SKIP() << "the embedded database has one writer at a time";
    if (testsupport::throughPooler())
        GTEST_SKIP() << "each client's locks looked at by its backend's number, a server session of its own";
    testsupport::OtherClientTransaction holder(
        db().settings(), [](db::Transaction &s) { return db::lockExam(s, 1, 1000).has_value(); }, 60000, false);
    ASSERT_TRUE(holder.ok()) << holder.error().toStdString();
    // What each queued client asks for: the exam, or a site of it.
    const char *const cases[] = {"exam", "430102001"};
    std::vector<std::unique_ptr<testsupport::ClientThread>> queue;
    for (const char *c : cases) {
        SCOPED_TRACE(c);
        const QString asked = QString::fromLatin1(c);
        queue.push_back(std::make_unique<testsupport::ClientThread>(db().settings(), [asked](db::Sqlca &s) {
            testsupport::Writes writes(s);
            const bool had = asked == QLatin1String("exam")
                                 ? db::lockExam(writes.begun(), 1, 20000).has_value()
                                 : db::lockExamSite(writes.begun(), 1, asked, 20000).has_value();
            writes.rollback();
            return had;
        }));
        const qint64 pid = queue.back()->backend();
        ASSERT_TRUE(testsupport::waitUntilWaiting(sqlca(), pid));
        EXPECT_EQ(testsupport::advisoryLocksHeld(sqlca(), pid), 0);
    }
    // The register delete waits for the holder alone.
    testsupport::ClientThread deleting(db().settings(), [](db::Sqlca &s) {
        testsupport::Writes writes(s);
        const bool had = db::lockRegisters(writes.begun(), true, 20000);
        writes.rollback();
        return had;
    });
    ASSERT_TRUE(testsupport::waitUntilWaiting(sqlca(), deleting.backend()));
    holder.release();
    EXPECT_TRUE(deleting.result()) << "the register delete was refused";
    for (auto &client : queue)
        EXPECT_TRUE(client->result());
}

} // namespace

RUVO_DB_TEST_SUITE(ExamLockTest);
