#include "platform/db/Bulk.h"
#include "platform/db/ExamLock.h"
#include "platform/db/HandleReads.h"
#include "platform/db/IntegerRows.h"
#include "platform/db/pg/PgPipeline.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"
#include "platform/MessageService.h"
#include "platform/UnitWatch.h"
#include "tests/support/EngineAtEachBox.h"
#include "tests/support/TestDb.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>

using testsupport::DbTest;

namespace {

class TransactionTest : public DbTest {
protected:
    bool setUpSchema() const override { return false; }
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec(QStringLiteral("CREATE TABLE t_x (id INTEGER PRIMARY KEY, name VARCHAR(200), n INTEGER)"));
        ASSERT_TRUE(db().commit());
    }
    int count(const QString &where = QStringLiteral("1=1"))
    {
        return db().scalar(QStringLiteral("SELECT count(*) FROM t_x WHERE ") + where).toInt();
    }
    QString forUpdate() const { return isPostgres() ? QStringLiteral(" FOR UPDATE") : QString(); }
};

TEST_P(TransactionTest, BeginsWhenMadeAndUndoesWhatIsNotCommitted)
{
    auto &s = sqlca();
    {
        db::Transaction tx(s);
        ASSERT_TRUE(tx.ok());
        EXPECT_TRUE(s.inTransaction());
        EXPECT_TRUE(s.engineInTransaction()); // begun before any statement
        ASSERT_TRUE(s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (1)")));
        // A group that is all or none, undone: the unit keeps what it held.
        EXPECT_FALSE(tx.allOrNone([&] { return s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (2)")) && false; }));
        ASSERT_TRUE(tx.allOrNone([&] { return s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (3)")); }));
        EXPECT_TRUE(s.inTransaction()); // a group leaves the unit open
        // A failing statement inside a unit is undone alone.
        EXPECT_FALSE(s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (1)")));
        ASSERT_TRUE(tx.commit());
    }
    EXPECT_FALSE(s.inTransaction());
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(count(QStringLiteral("id IN (1, 3)")), 2);
    {
        db::Transaction tx(s);
        ASSERT_TRUE(s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (4)")));
    }
    EXPECT_FALSE(s.inTransaction());
    EXPECT_EQ(count(), 2);
}

// Two clients add one to the same counter again and again, each reading it
// inside its unit and writing what it read plus one: no update is lost.
// The application's connection is watched: from a unit's beginning (before
// any statement of it went to the engine) to its end a box asked for is
// reported and not waited for; after it, boxes are shown as ever.
TEST_P(TransactionTest, NoBoxIsShownWhileAUnitHoldsTheApplicationsConnection)
{
    ASSERT_EQ(&sqlca(), &db::Sqlca::instance());
    platform::ScriptedMessages messages;
    for (const auto mode : {db::Transaction::Mode::Write, db::Transaction::Mode::Read}) {
        testsupport::DialogsInsideOwnUnit inside;
        {
            db::Transaction tx(sqlca(), mode);
            ASSERT_TRUE(tx.ok());
            EXPECT_TRUE(platform::unitAlive());
            platform::messageBox(QStringLiteral("t"), QStringLiteral("单元之内"));
            EXPECT_TRUE(sqlca().run(QStringLiteral("SELECT 1")));
            EXPECT_FALSE(platform::askYesNo(QStringLiteral("t"), QStringLiteral("继续？"), 2));
        }
        EXPECT_FALSE(platform::unitAlive());
        platform::messageBox(QStringLiteral("t"), QStringLiteral("单元之后"));
        EXPECT_EQ(inside.asked(),
                  (QStringList{QStringLiteral("消息框“t”：单元之内"), QStringLiteral("消息框“t”：继续？")}));
    }
}

TEST_P(TransactionTest, AReadModifyWriteInsideAUnitLosesNoUpdateOfAnotherClient)
{
    ASSERT_TRUE(db().run(QStringLiteral("INSERT INTO t_x (id, n) VALUES (1, 0)")));
    ASSERT_TRUE(db().commit());
    constexpr int Rounds = 25;
    const QString read = QStringLiteral("SELECT n FROM t_x WHERE id = 1") + forUpdate();
    auto addOne = [read](db::Sqlca &s) {
        db::Transaction tx(s);
        if (!tx.ok())
            return false;
        const auto n = s.scalar(read);
        if (!n)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the other client's chance
        return s.run(QStringLiteral("UPDATE t_x SET n = ? WHERE id = 1"), {n->toInt() + 1}) && tx.commit();
    };
    std::atomic<int> failures{0};
    const db::ConnectionSettings settings = db().settings();
    std::thread other([&] {
        {
            db::Sqlca s(QStringLiteral("counter_other"));
            if (!s.connect(settings)) {
                failures += Rounds;
                return;
            }
            for (int i = 0; i < Rounds; ++i)
                failures += addOne(s) ? 0 : 1;
        }
        QSqlDatabase::removeDatabase(QStringLiteral("counter_other"));
    });
    for (int i = 0; i < Rounds; ++i)
        failures += addOne(sqlca()) ? 0 : 1;
    other.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT n FROM t_x WHERE id = 1")).toInt(), 2 * Rounds);
}

// The engine ends the transaction by itself in the middle of a unit: the
// rest of the unit reaches no engine (nothing commits on its own), the
// commit fails saying that nothing was stored, and the database is as it
// was before the unit. SQLite: a trigger's RAISE(ROLLBACK); PostgreSQL: the
// server ends the session.
TEST_P(TransactionTest, AUnitTheEngineEndedStoresNothingAndSaysSo)
{
    auto &s = sqlca();
    ASSERT_TRUE(db().run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (100, 'before')")));
    if (!isPostgres()) {
        ASSERT_TRUE(db().run(QStringLiteral("CREATE TRIGGER t_x_refuse BEFORE INSERT ON t_x WHEN NEW.name = 'boom' "
                                         "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END")));
    }
    ASSERT_TRUE(db().commit());
    {
        db::Transaction tx(s);
        ASSERT_TRUE(tx.ok());
        ASSERT_TRUE(s.run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (1, 'a')")));
        if (isPostgres()) {
            db::Sqlca killer(QStringLiteral("killer"));
            ASSERT_TRUE(killer.connect(db().settings()));
            const auto pid = s.scalar(QStringLiteral("SELECT pg_backend_pid()"));
            ASSERT_TRUE(pid);
            ASSERT_TRUE(killer.scalar(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid->toInt()}));
            EXPECT_FALSE(s.run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (2, 'b')")));
        } else {
            EXPECT_FALSE(s.run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (2, 'boom')")));
        }
        EXPECT_TRUE(s.transactionEnded());
        // Nothing more reaches the engine, a savepoint or a bulk write no more
        // than a statement.
        EXPECT_FALSE(s.run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (3, 'c')")));
        EXPECT_FALSE(s.atomic([&] { return s.run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (4, 'd')")); }));
        db::Bulk bulk(s);
        EXPECT_FALSE(bulk.insert(QStringLiteral("t_x"), {QStringLiteral("id")}, 3,
                                 [](int r, db::Params &v) { v << 10 + r; }));
        {
            db::Transaction inner(s);
            EXPECT_FALSE(inner.ok());
            EXPECT_FALSE(inner.commit());
        }
        EXPECT_FALSE(tx.commit());
        EXPECT_TRUE(s.errorMessage().startsWith(db::Sqlca::NothingStoredText + u'\n')) << s.errorMessage().toStdString();
    }
    EXPECT_FALSE(s.inTransaction());
    if (isPostgres()) {
        s.disconnect();
        ASSERT_TRUE(s.connect(db().settings()));
    }
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(count(QStringLiteral("id = 100")), 1);
}

// A full disk (the database may grow no further) in the middle of a large
// write, on the statement path and on the two-thread pipe: the write fails,
// and whatever the engine kept or ended, the unit stores all of its rows or
// none of them.
TEST_P(TransactionTest, AFullDiskStoresAllOfTheUnitOrNothing)
{
    if (isPostgres())
        GTEST_SKIP() << "the page limit is SQLite's";
    auto &s = sqlca();
    for (int rows : {200, 20000}) {
        SCOPED_TRACE(rows);
        ASSERT_TRUE(db().run(QStringLiteral("DELETE FROM t_x")));
        ASSERT_TRUE(db().commit());
        const int pages = db().scalar(QStringLiteral("PRAGMA page_count")).toInt();
        ASSERT_TRUE(db().commit());
        db().exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 4));
        ASSERT_TRUE(db().commit());
        bool stored = false;
        {
            db::Transaction tx(s);
            ASSERT_TRUE(tx.ok());
            ASSERT_TRUE(s.run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (0, 'first')")));
            db::Bulk bulk(s);
            const QString name(200, QChar(u'名'));
            EXPECT_FALSE(bulk.insert(QStringLiteral("t_x"), {QStringLiteral("id"), QStringLiteral("name")}, rows,
                                     [&](int r, db::Params &v) { v << r + 1 << name; }));
            const bool next = s.run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (-1, 'after')"));
            stored = tx.commit();
            if (!stored) {
                EXPECT_FALSE(s.errorMessage().isEmpty());
            }
            if (!next) {
                EXPECT_FALSE(stored);
            }
        }
        EXPECT_FALSE(s.inTransaction());
        db().exec(QStringLiteral("PRAGMA max_page_count = 1073741823"));
        ASSERT_TRUE(db().commit());
        // Never a later row without the earlier one.
        EXPECT_EQ(count(QStringLiteral("id = 0")), stored ? 1 : 0);
        EXPECT_EQ(count(QStringLiteral("id = -1")), count(QStringLiteral("id = 0")));
        EXPECT_EQ(count(QStringLiteral("id > 0")), 0);
    }
}

// A unit against rows other clients hold: its waits take together no more
// than the standing bound, and the first that runs out ends it with the
// busy sentence (the bulk path's later ways of writing wait no more), for
// 1, 2, 30 and 1,200 rows of the bulk store.
TEST_P(TransactionTest, AllTheWaitsOfAUnitTakeOneBound)
{
    auto &s = sqlca();
    db::Bulk fill(s);
    ASSERT_TRUE(db().begin());
    ASSERT_TRUE(fill.insert(QStringLiteral("t_x"), {QStringLiteral("id"), QStringLiteral("n")}, 1200,
                            [](int r, db::Params &v) { v << r + 1 << 0; }));
    ASSERT_TRUE(db().commit());
    constexpr int Bound = 1000;
    const testsupport::StandingWait bound(Bound);
    auto held = [&](int id, int holdMs) {
        auto other = std::make_unique<testsupport::OtherClientTransaction>(
            db().settings(), QStringList{QStringLiteral("UPDATE t_x SET n = n WHERE id = %1").arg(id)}, holdMs, false);
        EXPECT_TRUE(other->ok()) << other->error().toStdString();
        return other;
    };
    for (int rows : {1, 2, 30, 1200}) {
        SCOPED_TRACE(rows);
        auto other = held((rows + 1) / 2, 30000);
        QElapsedTimer clock;
        clock.start();
        {
            db::Transaction tx(s);
            db::Bulk bulk(s);
            EXPECT_FALSE(tx.ok() && bulk.update(QStringLiteral("t_x"), {QStringLiteral("n")}, {QStringLiteral("id")}, {}, rows,
                                                [](int r, db::Params &v) { v << 7 << r + 1; }) &&
                         tx.commit());
            EXPECT_TRUE(s.isBusy());
            EXPECT_TRUE(s.errorMessage().startsWith(db::Sqlca::BusyText + u'\n')) << s.errorMessage().toStdString();
        }
        EXPECT_LT(clock.elapsed(), Bound + 1000);
        EXPECT_FALSE(other->ended());
        other.reset();
        EXPECT_EQ(count(QStringLiteral("n = 7")), 0);
    }
    if (!isPostgres())
        return; // (SQLite waits only for its write lock, when the unit begins)
    // Two waits in one unit: the first takes most of the bound, the second
    // only what is left of it. (The longer hold is taken first: the short
    // one's time runs from its own start, which the clock follows at once.)
    auto second = held(2, 30000);
    auto first = held(1, 700);
    QElapsedTimer clock;
    clock.start();
    {
        db::Transaction tx(s);
        EXPECT_TRUE(s.run(QStringLiteral("UPDATE t_x SET n = 8 WHERE id = 1")));
        EXPECT_GE(clock.elapsed(), 600);
        EXPECT_FALSE(s.run(QStringLiteral("UPDATE t_x SET n = 8 WHERE id = 2")));
        EXPECT_TRUE(s.isBusy());
        // The unit has ended: nothing more waits, nothing is stored.
        EXPECT_FALSE(s.run(QStringLiteral("UPDATE t_x SET n = 8 WHERE id = 3")));
        EXPECT_FALSE(tx.commit());
    }
    EXPECT_LT(clock.elapsed(), Bound + 500);
    second.reset();
    first.reset();
    EXPECT_EQ(count(QStringLiteral("n = 8")), 0);
}

// Another client holds the database (SQLite) or the exam (PostgreSQL) a
// little longer than the bound, then lets go. A unit that did not begin, or
// whose lock ran out, and work that goes on without asking: every way of
// writing fails with the busy error, nothing is stored, the connection
// holds no transaction once the unit is gone, and the next unit is stored,
// as another connection sees.
TEST_P(TransactionTest, AUnitThatDidNotBeginRunsNothingAndLeavesTheConnectionIdle)
{
    constexpr int Bound = 400;
    const testsupport::StandingWait bound(Bound);
    db::Sqlca reader(QStringLiteral("reader"));
    ASSERT_TRUE(reader.connect(db().settings()));
    auto stored = [&](const QString &where) {
        return reader.scalar(QStringLiteral("SELECT count(*) FROM t_x WHERE ") + where).value_or(-1).toInt();
    };
    auto &s = sqlca();
    {
        testsupport::OtherClientTransaction other(
            db().settings(), [](db::Transaction &o) { return db::lockExam(o, 7, 1000).has_value(); }, Bound + 300,
            false);
        ASSERT_TRUE(other.ok()) << other.error().toStdString();
        db::Transaction tx(s);
        EXPECT_EQ(tx.ok(), isPostgres());
        EXPECT_FALSE(db::lockExam(tx, 7));
        EXPECT_TRUE(db::isExamBusy(s)) << s.errorMessage().toStdString();
        while (!other.ended())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The other client is gone: still nothing of this unit runs.
        const std::pair<const char *, std::function<bool()>> ways[] = {
            {"statement", [&] { return s.run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (1, 'a')")); }},
            {"lock", [&] { return db::lockExam(tx, 7).has_value(); }},
            {"group",
             [&] { return s.atomic([&] { return s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (2)")); }); }},
            {"bulk",
             [&] {
                 db::Bulk bulk(s);
                 return bulk.insert(QStringLiteral("t_x"), {QStringLiteral("id")}, 3, [](int r, db::Params &v) { v << 10 + r; });
             }},
            {"nested unit",
             [&] {
                 db::Transaction inner(s);
                 return inner.ok() && s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (3)")) && inner.commit();
             }},
            {"integer read",
             [&] {
                 db::IntegerRows ids;
                 return ids.read(s, QStringLiteral("SELECT id FROM t_x WHERE id > ?"), {0}, 1);
             }},
            {"handle read",
             [&] {
                 return db::readOnHandle(s, QStringLiteral("SELECT id FROM t_x WHERE id > ?"), {0},
                                         db::HandleRead::Whole, [](const db::HandleRow &) { return true; }, nullptr);
             }},
        };
        for (const auto &[name, write] : ways) {
            SCOPED_TRACE(name);
            EXPECT_FALSE(write());
            EXPECT_TRUE(s.isBusy()) << s.errorMessage().toStdString();
        }
        EXPECT_FALSE(tx.commit());
        EXPECT_TRUE(s.isBusy());
    }
    EXPECT_FALSE(s.inTransaction());
    EXPECT_FALSE(s.engineInTransaction());
    EXPECT_EQ(stored(QStringLiteral("1=1")), 0);
    {
        db::Transaction next(s);
        ASSERT_TRUE(next.ok()) << s.errorMessage().toStdString();
        ASSERT_TRUE(db::lockExam(next, 7));
        ASSERT_TRUE(s.run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (20, 'next')")));
        ASSERT_TRUE(next.commit());
    }
    EXPECT_FALSE(s.engineInTransaction());
    EXPECT_EQ(stored(QStringLiteral("id = 20")), 1);
    reader.disconnect();
}

// The engine's answer decides a unit's end: after a statement whose failure
// left the server's transaction aborted (a pipeline's statement inside the
// unit), the commit stores nothing and says so, though PostgreSQL answers
// that COMMIT with no error.
TEST_P(TransactionTest, AUnitWhoseServerTransactionWasAbortedCommitsNothing)
{
    if (!isPostgres())
        GTEST_SKIP() << "statements sent together are PostgreSQL's";
    auto &s = sqlca();
    {
        db::Transaction tx(s);
        ASSERT_TRUE(s.run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (1, 'a')")));
        db::PgPipeline pipeline(s);
        ASSERT_TRUE(pipeline.usableInUnit());
        pipeline.add(QStringLiteral("INSERT INTO t_x (id, name) VALUES (?, ?)"), {1, QStringLiteral("again")});
        EXPECT_FALSE(pipeline.run());
        EXPECT_FALSE(tx.commit());
        EXPECT_TRUE(s.errorMessage().startsWith(db::Sqlca::NothingStoredText + u'\n')) << s.errorMessage().toStdString();
    }
    EXPECT_FALSE(s.inTransaction());
    EXPECT_FALSE(s.engineInTransaction());
    EXPECT_EQ(count(), 0);
    // The next unit is stored.
    {
        db::Transaction tx(s);
        ASSERT_TRUE(s.run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (2, 'b')")));
        ASSERT_TRUE(tx.commit()) << s.errorMessage().toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("id = 2")), 1);
}

// A group left by an exception is undone and over: the connection is no
// longer inside it, a refused statement of the unit is undone alone as
// anywhere else, and the unit stores what it was told it stored.
TEST_P(TransactionTest, AGroupLeftByAnExceptionIsUndoneAndOver)
{
    auto &s = sqlca();
    {
        db::Transaction tx(s);
        ASSERT_TRUE(s.run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (1, 'a')")));
        try {
            s.atomic([&]() -> bool {
                s.run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (2, 'thrown')"));
                throw std::runtime_error("stop");
            });
            ADD_FAILURE() << "the exception did not leave the group";
        } catch (const std::runtime_error &) {
        }
        EXPECT_FALSE(s.inAtomic());
        EXPECT_FALSE(s.run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (1, 'duplicate')")));
        ASSERT_TRUE(s.run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (3, 'c')"))) << s.errorMessage().toStdString();
        ASSERT_TRUE(tx.commit()) << s.errorMessage().toStdString();
    }
    EXPECT_FALSE(s.engineInTransaction());
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(count(QStringLiteral("id IN (1, 3)")), 2);
}

// One action, one unit: a unit made while another lives on the same
// connection, however it is made, does not begin and runs nothing, not even
// what is run while it lives; the unit that lives is as it was, and once the
// refused one is gone it goes on and commits what it wrote itself.
TEST_P(TransactionTest, ASecondUnitOnTheConnectionIsRefusedAndTheFirstGoesOn)
{
    auto &s = sqlca();
    const std::pair<const char *, std::function<std::unique_ptr<db::Transaction>()>> ways[] = {
        {"write unit", [&] { return std::make_unique<db::Transaction>(s); }},
        {"read unit", [&] { return std::make_unique<db::Transaction>(s, db::Transaction::Mode::Read); }},
        {"unit of an action that waited",
         [&] { return std::make_unique<db::Transaction>(s, db::Transaction::Mode::Write, QDeadlineTimer(5000)); }},
    };
    int id = 0;
    for (const auto &[name, make] : ways) {
        SCOPED_TRACE(name);
        const int first = ++id, inner = ++id, after = ++id;
        {
            db::Transaction tx(s);
            ASSERT_TRUE(tx.ok());
            ASSERT_TRUE(s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (?)"), {first}));
            {
                const std::unique_ptr<db::Transaction> second = make();
                EXPECT_FALSE(second->ok());
                EXPECT_EQ(s.sqlcode, -1);
                EXPECT_EQ(s.sqlerrtext, db::Sqlca::NestedUnitText);
                EXPECT_FALSE(s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (?)"), {inner}));
                EXPECT_EQ(s.sqlerrtext, db::Sqlca::NestedUnitText);
                EXPECT_FALSE(
                    tx.allOrNone([&] { return s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (?)"), {inner}); }));
                EXPECT_FALSE(second->commit());
                EXPECT_TRUE(s.inTransaction()); // the first unit's transaction stays
            }
            ASSERT_TRUE(tx.usable()) << s.errorMessage().toStdString();
            ASSERT_TRUE(s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (?)"), {after}))
                << s.errorMessage().toStdString();
            ASSERT_TRUE(tx.commit()) << s.errorMessage().toStdString();
        }
        EXPECT_FALSE(s.engineInTransaction());
        EXPECT_EQ(count(QStringLiteral("id = %1").arg(inner)), 0);
        EXPECT_EQ(count(QStringLiteral("id IN (%1, %2)").arg(first).arg(after)), 2);
    }
    // Inside a group of the unit, too.
    {
        db::Transaction tx(s);
        EXPECT_FALSE(tx.allOrNone([&] {
            db::Transaction second(s);
            return second.ok();
        }));
        ASSERT_TRUE(s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (100)"))) << s.errorMessage().toStdString();
        ASSERT_TRUE(tx.commit()) << s.errorMessage().toStdString();
    }
    EXPECT_EQ(count(), 2 * int(std::size(ways)) + 1);
}

// A commit the database refuses (a check deferred to the end of the
// transaction) says above the database's text that nothing was stored.
TEST_P(TransactionTest, ACommitTheDatabaseRefusedSaysNothingWasStored)
{
    testsupport::FailingCommits failing(db(), QStringLiteral("t_x"));
    auto &s = sqlca();
    {
        db::Transaction tx(s);
        ASSERT_TRUE(s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (1)")));
        EXPECT_FALSE(tx.commit());
        EXPECT_TRUE(s.errorMessage().startsWith(db::Sqlca::CommitRefusedText + QStringLiteral("\n错误号：")))
            << s.errorMessage().toStdString();
    }
    EXPECT_FALSE(s.engineInTransaction());
    EXPECT_EQ(count(), 0);
}

// A text with NUL in it reaches PostgreSQL on no path: each refuses it as
// the statement path does, and stores nothing cut short.
TEST_P(TransactionTest, ATextWithNulIsRefusedOnEveryPath)
{
    if (!isPostgres())
        GTEST_SKIP() << "the embedded database keeps such a text whole";
    auto &s = sqlca();
    const QString text = QStringLiteral("王小") + QChar(u'\0') + QStringLiteral("明-remark");
    const std::pair<const char *, std::function<bool()>> ways[] = {
        {"statement", [&] { return s.run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (?, ?)"), {1, text}); }},
        {"pipeline", [&] {
             db::PgPipeline pipeline(s);
             pipeline.add(QStringLiteral("INSERT INTO t_x (id, name) VALUES (?, ?)"), {1, text});
             return pipeline.run();
         }},
        {"bulk, a few rows", [&] {
             db::Bulk bulk(s);
             return bulk.insert(QStringLiteral("t_x"), {QStringLiteral("id"), QStringLiteral("name")}, 3,
                                [&](int r, db::Params &v) { v << r + 1 << text; });
         }},
        {"bulk, many rows", [&] {
             db::Bulk bulk(s);
             return bulk.insert(QStringLiteral("t_x"), {QStringLiteral("id"), QStringLiteral("name")}, 5000,
                                [&](int r, db::Params &v) { v << r + 1 << (r == 4321 ? text : QStringLiteral("x")); });
         }},
        {"handle read", [&] {
             QString error;
             const bool ok = db::readOnHandle(s, QStringLiteral("SELECT count(*) FROM t_x WHERE name = ?"), {text},
                                              db::HandleRead::Whole, [](const db::HandleRow &) { return true; }, &error);
             // (The read reports in its own text, not in the status.)
             s.sqldbcode = error.startsWith(QStringLiteral("错误号：22021\n")) ? QStringLiteral("22021") : error;
             return ok;
         }},
    };
    for (const auto &[name, write] : ways) {
        SCOPED_TRACE(name);
        db::Transaction tx(s);
        EXPECT_FALSE(write());
        EXPECT_EQ(s.sqldbcode, QStringLiteral("22021")) << s.errorMessage().toStdString();
        if (std::string_view(name) != "handle read")
            EXPECT_TRUE(s.sqlerrtext.contains(QStringLiteral("空字符"))) << s.errorMessage().toStdString();
        tx.commit();
    }
    EXPECT_FALSE(s.engineInTransaction());
    EXPECT_EQ(count(QStringLiteral("name LIKE '王小%'")), 0);
}

RUVO_DB_TEST_SUITE(TransactionTest);

} // namespace
