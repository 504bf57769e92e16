#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"
#include "platform/db/Bulk.h"
#include "platform/db/EngineHandles.h"
#include "platform/db/ExamLock.h"

#include <QElapsedTimer>
#include "platform/MessageService.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

#include <thread>

using testsupport::DbTest;

namespace {

class SqlcaTest : public DbTest {
protected:
    bool setUpSchema() const override { return false; }
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec(QStringLiteral("CREATE TABLE t_x (id INTEGER PRIMARY KEY, name VARCHAR(10), amount %1, at %2)")
                      .arg(isPostgres() ? QStringLiteral("NUMERIC(12,4)") : QStringLiteral("INTEGER"),
                           isPostgres() ? QStringLiteral("TIMESTAMP") : QStringLiteral("VARCHAR(19)")));
        ASSERT_TRUE(db().commit());
    }
    int count() { return db().scalar(QStringLiteral("SELECT count(*) FROM t_x")).toInt(); }
};

TEST_P(SqlcaTest, StatusCodes)
{
    auto &s = sqlca();
    db::Transaction tx(s);
    EXPECT_TRUE(s.run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (?, ?)"), {1, QStringLiteral("a")}));
    EXPECT_EQ(s.sqlcode, 0);
    EXPECT_EQ(s.sqlnrows, 1);
    EXPECT_TRUE(s.run(QStringLiteral("UPDATE t_x SET name=? WHERE id=?"), {QStringLiteral("b"), 99}));
    EXPECT_EQ(s.sqlcode, 100);
    EXPECT_TRUE(s.run(QStringLiteral("-- none\ndelete\nFROM t_x WHERE id=?"), {99}));
    EXPECT_EQ(s.sqlcode, 100);
    auto rows = s.exec(QStringLiteral("SELECT name FROM t_x WHERE id=?"), {99});
    EXPECT_TRUE(rows.ok());
    EXPECT_EQ(s.sqlcode, 100);
    EXPECT_FALSE(rows.next());
    EXPECT_FALSE(s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (?)"), {1}));
    EXPECT_EQ(s.sqlcode, -1);
    EXPECT_FALSE(s.sqldbcode.isEmpty());
    EXPECT_FALSE(s.sqlerrtext.isEmpty());
    EXPECT_TRUE(s.errorMessage().startsWith(QStringLiteral("错误号：") + s.sqldbcode + u'\n'));
    EXPECT_TRUE(tx.commit());
    EXPECT_EQ(count(), 1);
}

TEST_P(SqlcaTest, ReadsSeeTheirFirstRow)
{
    auto &s = sqlca();
    for (int i = 1; i <= 3; ++i)
        db().run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (?, ?)"), {i, QStringLiteral("n%1").arg(i)});
    db().commit();
    auto rows = s.exec(QStringLiteral("SELECT id, name FROM t_x ORDER BY id"));
    EXPECT_EQ(s.sqlcode, 0);
    QStringList names;
    while (rows.next())
        names << rows.text(1);
    EXPECT_EQ(names, (QStringList{QStringLiteral("n1"), QStringLiteral("n2"), QStringLiteral("n3")}));
    EXPECT_FALSE(s.inTransaction()); // reads hold no transaction
}

TEST_P(SqlcaTest, WritesWaitForCommitAndRollBack)
{
    auto &s = sqlca();
    db::Sqlca other(QStringLiteral("other"));
    ASSERT_TRUE(other.connect(db().settings()));
    db().run(QStringLiteral("INSERT INTO t_x (id) VALUES (?)"), {1});
    EXPECT_TRUE(s.inTransaction());
    EXPECT_EQ(other.scalar(QStringLiteral("SELECT count(*) FROM t_x"))->toInt(), 0);
    db().rollback();
    EXPECT_FALSE(s.inTransaction());
    EXPECT_EQ(count(), 0);
    db().run(QStringLiteral("INSERT INTO t_x (id) VALUES (?)"), {2});
    EXPECT_TRUE(db().commit());
    EXPECT_EQ(other.scalar(QStringLiteral("SELECT count(*) FROM t_x"))->toInt(), 1);
    {
        db::Transaction tx(s);
        s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (?)"), {3});
    } // left without commit
    EXPECT_EQ(count(), 1);
}

TEST_P(SqlcaTest, FailedStatementKeepsTheTransaction)
{
    // The good statements before and after a failing one stay in the
    // transaction and reach the database at COMMIT, on both engines.
    auto &s = sqlca();
    db::Transaction tx(s);
    ASSERT_TRUE(s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (?)"), {1}));
    EXPECT_FALSE(s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (?)"), {1}));
    EXPECT_FALSE(s.run(QStringLiteral("SELECT no_such_column FROM t_x")));
    ASSERT_TRUE(s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (?)"), {2}));
    EXPECT_EQ(s.sqlcode, 0);
    ASSERT_TRUE(tx.commit());
    EXPECT_EQ(count(), 2);
}

TEST_P(SqlcaTest, ReadsInsideAWriteTransactionSeeEveryRow)
{
    // A read after writes in the same transaction, and writes while a read
    // is being walked, keep every row of the read.
    auto &s = sqlca();
    db::Transaction tx(s);
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(s.run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (?, ?)"), {i, QStringLiteral("a")}));
    auto rows = s.exec(QStringLiteral("SELECT id FROM t_x WHERE name=? ORDER BY id"), {QStringLiteral("a")});
    int seen = 0;
    while (rows.next()) {
        ++seen;
        ASSERT_TRUE(s.run(QStringLiteral("UPDATE t_x SET name=? WHERE id=?"), {QStringLiteral("b"), rows.value(0)}));
    }
    EXPECT_EQ(seen, 3);
    ASSERT_TRUE(tx.commit());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_x WHERE name='b'")).toInt(), 3);
}

TEST_P(SqlcaTest, RollbackKeepsTheFailureForTheErrorBox)
{
    auto &s = sqlca();
    db::Transaction tx(s);
    ASSERT_TRUE(s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (?)"), {1}));
    ASSERT_FALSE(s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (?)"), {1}));
    const QString code = s.sqldbcode, text = s.sqlerrtext;
    tx.rollback();
    EXPECT_EQ(s.sqlcode, -1);
    EXPECT_EQ(s.sqldbcode, code);
    EXPECT_EQ(s.sqlerrtext, text);
    EXPECT_EQ(count(), 0);
}

TEST_P(SqlcaTest, FirstStatementFailingKeepsTheUnit)
{
    auto &s = sqlca();
    db::Transaction tx(s);
    EXPECT_FALSE(s.run(QStringLiteral("INSERT INTO t_nothing (id) VALUES (?)"), {1}));
    ASSERT_TRUE(s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (?)"), {5}));
    ASSERT_TRUE(tx.commit());
    EXPECT_EQ(count(), 1);
}

TEST_P(SqlcaTest, AtomicIsAllOrNothing)
{
    auto &s = sqlca();
    std::optional<db::Transaction> tx(std::in_place, s);
    ASSERT_TRUE(s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (?)"), {1}));
    const bool ok = s.atomic([&] {
        return s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (?)"), {2}) &&
               s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (?)"), {1}); // duplicate
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(s.sqlcode, -1); // the failing statement's status
    EXPECT_TRUE(s.atomic([&] { return s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (?)"), {3}); }));
    // A unit that gives up on its own is undone as well.
    EXPECT_FALSE(s.atomic([&] {
        s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (?)"), {4});
        return false;
    }));
    ASSERT_TRUE(tx->commit());
    tx.reset();
    EXPECT_EQ(count(), 2); // 1 and 3
#ifdef QT_NO_DEBUG
    // Outside a unit a group runs nothing and begins no transaction (a debug
    // build stops at the fault instead).
    EXPECT_FALSE(s.atomic([&] {
        return s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (?)"), {10}) &&
               s.run(QStringLiteral("INSERT INTO t_x (id) VALUES (?)"), {10});
    }));
    EXPECT_FALSE(s.inTransaction());
    EXPECT_EQ(count(), 2);
#endif
}

// Whether a statement writes is the engine's judgement: a text whose first
// word reads but that writes (a data-modifying WITH, a second statement, an
// EXPLAIN that runs what it explains) is refused outside a unit and stores
// nothing; inside a unit a text is still one statement. Plain reads
// outside a unit go on working, on their own, holding no transaction.
TEST_P(SqlcaTest, WhatWritesIsTheEnginesAnswerNotTheFirstWord)
{
    auto &s = sqlca();
    db().exec(QStringLiteral("INSERT INTO t_x (id, name) VALUES (1, 'a')"));
    ASSERT_TRUE(db().commit());
    const QString update = QStringLiteral("UPDATE t_x SET name = 'w' WHERE id = 1");
    struct Case {
        const char *what;
        QString sql;
        db::Params params;
        bool runsInAUnit; // a single statement that writes, stored at the commit
    };
    const Case cases[] = {
        {"WITH before an UPDATE", QStringLiteral("WITH c AS (SELECT 1 AS one) UPDATE t_x SET name = 'w' WHERE id IN "
                                                 "(SELECT one FROM c)"),
         {}, true},
        {"WITH before an UPDATE, with values",
         QStringLiteral("WITH c AS (SELECT CAST(? AS integer) AS one) UPDATE t_x SET name = ? WHERE id IN (SELECT one FROM c)"),
         {1, QStringLiteral("w")}, true},
        // (SQLite has no data-modifying WITH: the statement does not prepare.)
        {"an UPDATE inside WITH",
         QStringLiteral("WITH c AS (UPDATE t_x SET name = 'w' WHERE id = 1 RETURNING id) SELECT id FROM c"), {},
         isPostgres()},
        {"a second statement", QStringLiteral("SELECT 1; ") + update, {}, false},
        {"a second statement, with values", QStringLiteral("SELECT name FROM t_x WHERE id = ?;\n") + update, {1}, false},
        {"a second statement behind a comment", QStringLiteral("VALUES (1) /* ; */ ;") + update, {}, false},
        {"a second statement behind a quote", QStringLiteral("(SELECT ';' AS semi);") + update, {}, false},
        // (SQLite explains without running and knows no ANALYZE.)
        {"EXPLAIN ANALYZE", QStringLiteral("EXPLAIN ANALYZE ") + update, {}, isPostgres()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
#ifdef QT_NO_DEBUG // (a debug build stops at the fault)
        EXPECT_FALSE(s.exec(c.sql, c.params).ok());
        EXPECT_EQ(s.sqlcode, -1);
        EXPECT_FALSE(s.inTransaction());
        EXPECT_FALSE(s.engineInTransaction());
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT name FROM t_x WHERE id = ?"), {1}).toString(), QStringLiteral("a"));
#endif
        {
            db::Transaction tx(s);
            ASSERT_TRUE(tx.ok());
            EXPECT_EQ(s.exec(c.sql, c.params).ok(), c.runsInAUnit) << s.errorMessage().toStdString();
            EXPECT_TRUE(tx.commit()) << s.errorMessage().toStdString();
        }
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT name FROM t_x WHERE id = ?"), {1}).toString(),
                  c.runsInAUnit ? QStringLiteral("w") : QStringLiteral("a"));
        db().exec(QStringLiteral("UPDATE t_x SET name = 'a' WHERE id = 1"));
        ASSERT_TRUE(db().commit());
    }

    struct Read {
        const char *what;
        QString sql;
        db::Params params;
        QVariant first;
    };
    std::vector<Read> reads = {
        {"a plain read", QStringLiteral("SELECT name FROM t_x WHERE id = 1"), {}, QStringLiteral("a")},
        {"a read with values", QStringLiteral("SELECT name FROM t_x WHERE id = ?"), {1}, QStringLiteral("a")},
        {"a read with its semicolon", QStringLiteral("SELECT name FROM t_x WHERE id = ?; "), {1}, QStringLiteral("a")},
        {"a read through WITH", QStringLiteral("WITH c AS (SELECT id, name FROM t_x) SELECT name FROM c"), {},
         QStringLiteral("a")},
        {"VALUES", QStringLiteral("VALUES (7)"), {}, 7},
    };
    if (isPostgres())
        reads.push_back({"SHOW", QStringLiteral("SHOW standard_conforming_strings"), {}, QStringLiteral("on")});
    for (const Read &r : reads) {
        SCOPED_TRACE(r.what);
        for (int round = 0; round < 2; ++round) { // the second run with values by the statement kept
            db::Rows rows = s.exec(r.sql, r.params);
            ASSERT_TRUE(rows.ok()) << s.errorMessage().toStdString();
            ASSERT_TRUE(rows.next());
            EXPECT_EQ(rows.value(0).toString(), r.first.toString());
            EXPECT_FALSE(s.inTransaction());
        }
        EXPECT_FALSE(s.engineInTransaction());
    }
    // An EXPLAIN of a read reads.
    EXPECT_TRUE(s.exec(QStringLiteral("EXPLAIN SELECT name FROM t_x WHERE id = ?"), {1}).ok())
        << s.errorMessage().toStdString();
    EXPECT_FALSE(s.engineInTransaction());
}

// What an engine's error codes and texts mean, read by the engine: a key
// taken on the real database, and the codes of waits that ran out and of
// connections gone.
TEST_P(SqlcaTest, ErrorKindsReadTheEnginesOwnCodes)
{
    auto &s = sqlca();
    const db::Engine engine = s.engine();
    ASSERT_TRUE(db().run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (1, 'a')")));
    EXPECT_FALSE(db().run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (1, 'b')")));
    EXPECT_TRUE(db::isDuplicateKey(engine, s.sqldbcode)) << s.sqldbcode.toStdString();
    EXPECT_EQ(db::errorKind(engine, s.sqldbcode), db::ErrorKind::Other);
    EXPECT_FALSE(db::isLockTimeout(engine, s.sqldbcode));
    const db::TakenKey key = db::takenKey(engine, s.sqlerrtext);
    EXPECT_EQ(key.columns, isPostgres() ? QStringList() : QStringList{QStringLiteral("id")});
    EXPECT_EQ(key.index, isPostgres() ? QStringLiteral("t_x_pkey") : QString());
    db().rollback();

    const struct {
        const char *sqlite, *postgres;
        db::ErrorKind kind;
        bool lockTimeout;
    } codes[] = {
        {"5", "55P03", db::ErrorKind::Busy, true},        // a lock wait ran out
        {"517", "40P01", db::ErrorKind::Busy, false},     // SQLite's busy snapshot; a deadlock
        {"6", "40001", db::ErrorKind::Busy, false},       // a locked table; a serialization failure
        {"1", "08006", db::ErrorKind::Other, false},      // PostgreSQL: the connection gone
        {"19", "57P01", db::ErrorKind::Other, false},     // PostgreSQL: the server shut down
        {"-1", "23505", db::ErrorKind::Other, false},
    };
    for (const auto &c : codes) {
        const QString code = QString::fromLatin1(isPostgres() ? c.postgres : c.sqlite);
        SCOPED_TRACE(code.toStdString());
        const bool gone = isPostgres() && (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57")));
        EXPECT_EQ(db::errorKind(engine, code), gone ? db::ErrorKind::ConnectionLost : c.kind);
        EXPECT_EQ(db::isLockTimeout(engine, code), c.lockTimeout);
    }
    EXPECT_EQ(db::isRowNotFound(engine, QStringLiteral("22012")), isPostgres());
    EXPECT_EQ(db::connectFailure(engine, QStringLiteral("FATAL: sorry, too many clients already")),
              isPostgres() ? db::ConnectFailure::ServerFull : db::ConnectFailure::Other);
}

TEST_P(SqlcaTest, ValuesRoundTrip)
{
    auto &s = sqlca();
    const auto &d = s.values();
    const QDateTime at(QDate(2026, 12, 17), QTime(8, 30, 5));
    const auto amount = db::Decimal::parse(u"1234.5678");
    ASSERT_TRUE(db().run(QStringLiteral("INSERT INTO t_x (id, name, amount, at) VALUES (?, ?, ?, ?)"),
                      {1, QStringLiteral("张三  "), QVariant::fromValue(*amount), at}));
    ASSERT_TRUE(db().run(QStringLiteral("INSERT INTO t_x (id, name, amount) VALUES (?, ?, ?)"),
                      {2, QStringLiteral("李"), QVariant::fromValue(db::Decimal::parse(u"0.0001").value())}));
    ASSERT_TRUE(db().commit());
    auto rows = s.exec(QStringLiteral("SELECT name, amount, at FROM t_x WHERE id=?"), {1});
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.text(0), QStringLiteral("张三")); // trailing blanks are not stored
    EXPECT_EQ(d.readDecimal(rows.value(1)), amount);
    EXPECT_EQ(d.readDateTime(rows.value(2)), at);
    // Sums in SQL are exact.
    auto sum = s.scalar(QStringLiteral("SELECT sum(amount) FROM t_x"));
    ASSERT_TRUE(sum);
    EXPECT_EQ(d.readDecimal(*sum), db::Decimal::parse(u"1234.5679"));
    // Named values.
    auto named = s.execNamed(QStringLiteral("SELECT count(*) FROM t_x WHERE name=:n OR id=:id"),
                             db::NamedParams{{QStringLiteral("n"), QStringLiteral("李")}, {QStringLiteral("id"), 1}});
    ASSERT_TRUE(named.next());
    EXPECT_EQ(named.value(0).toInt(), 2);
}

TEST_P(SqlcaTest, ServerTimeText)
{
    const QString t = sqlca().serverTimeText();
    EXPECT_TRUE(QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid()) << t.toStdString();
}

TEST_P(SqlcaTest, ErrorBoxText)
{
    platform::ScriptedMessages messages;
    db().run(QStringLiteral("SELECT * FROM t_missing"));
    sqlca().showError();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last()->title, QStringLiteral("数据库错误"));
    EXPECT_EQ(messages.last()->icon, platform::Icon::StopSign);
    EXPECT_TRUE(messages.last()->text.startsWith(QStringLiteral("错误号：")));
}

// Another client holds the data: the error box says so in a sentence and
// keeps the database's code and text below it.
TEST_P(SqlcaTest, BusyErrorTellsTheUserToTryAgain)
{
    platform::ScriptedMessages messages;
    const testsupport::StandingWait bound(300);
    db::Sqlca other(QStringLiteral("other"));
    ASSERT_TRUE(other.connect(db().settings()));
    std::optional<db::Transaction> held(std::in_place, other);
    ASSERT_TRUE(db::lockExam(*held, 7, 1000));
    {
        // On SQLite the unit itself is the lock: it does not begin.
        db::Transaction tx(sqlca());
        ASSERT_EQ(tx.ok(), isPostgres());
        ASSERT_FALSE(db::lockExam(tx, 7, 100));
    }
    const QString code = sqlca().sqldbcode;
    sqlca().showError();
    held.reset();
    ASSERT_TRUE(messages.last());
    // The lock names what was busy: the exam, or on SQLite the one writer.
    EXPECT_EQ(messages.last()->text, (isPostgres() ? db::ExamBusyText : db::WritingBusyText) +
                                         QStringLiteral("\n错误号：") + code + u'\n' + sqlca().sqlerrtext);
    EXPECT_EQ(code, isPostgres() ? QStringLiteral("55P03") : QStringLiteral("5"));
}

// Another client holds a row in an open transaction (and nothing more): a
// write that needs the row waits no longer than the standing bound, then
// fails with the busy sentence and changes nothing; so do the bulk path's
// statements and COPY, and a write after an exam lock, whose own bound ends
// with the lock.
// SQLite's wait for a lock another client holds ends by the clock: on a
// loaded machine every sleep between tries lasts longer than planned (here
// four times as long, on a clock the test keeps), and the wait still ends
// when the bound has passed on the clock, not when the sleeps it planned add
// up to the bound (which would take four bounds).
TEST_P(SqlcaTest, ASqliteWaitEndsByTheClockWhenItsSleepsRunLong)
{
    if (isPostgres())
        GTEST_SKIP() << "SQLite's busy wait";
    struct SlowSleeps : db::BusyClock {
        long long now = 1000000, planned = 0;
        int sleeps = 0;
        long long nowMs() override { return now; }
        void sleepMs(int ms) override
        {
            planned += ms;
            now += 4 * ms;
            ++sleeps;
        }
    } clock;
    ASSERT_TRUE(db().run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (1, 'a')")));
    ASSERT_TRUE(db().commit());
    testsupport::OtherClientTransaction other(db().settings(), {QStringLiteral("UPDATE t_x SET name = 'b' WHERE id = 1")},
                                              30000, false);
    ASSERT_TRUE(other.ok()) << other.error().toStdString();
    for (const int bound : {1000, 2500}) {
        SCOPED_TRACE(bound);
        const testsupport::StandingWait standing(bound);
        clock = SlowSleeps{};
        db::setBusyClock(&clock);
        const long long start = clock.now;
        bool begun;
        {
            db::Transaction tx(sqlca());
            begun = tx.ok();
        }
        db::setBusyClock(nullptr);
        EXPECT_FALSE(begun);
        EXPECT_TRUE(sqlca().isBusy()) << sqlca().errorMessage().toStdString();
        // Ended within the bound and one sleep past it, on the clock.
        EXPECT_GE(clock.now - start, bound - 100);
        EXPECT_LE(clock.now - start, bound + 4 * 100);
        EXPECT_LE(clock.planned, bound / 4 + 100);
        EXPECT_GT(clock.sleeps, 1);
    }
    other.release();
    EXPECT_FALSE(sqlca().inTransaction());
}

TEST_P(SqlcaTest, AWriteWaitsForARowAnotherClientHoldsNoLongerThanTheStandingBound)
{
    ASSERT_TRUE(db().run(QStringLiteral("INSERT INTO t_x (id, name) SELECT 1, 'a'")));
    for (int i = 2; i <= 1000; ++i)
        ASSERT_TRUE(db().run(QStringLiteral("INSERT INTO t_x (id, name) VALUES (?, 'a')"), {i}));
    ASSERT_TRUE(db().commit());
    const testsupport::StandingWait bound(300);
    testsupport::OtherClientTransaction other(db().settings(), {QStringLiteral("UPDATE t_x SET name = name WHERE id = 1")},
                                              30000, false);
    ASSERT_TRUE(other.ok()) << other.error().toStdString();
    auto refusedBusy = [&](const char *what, const std::function<bool()> &write) {
        SCOPED_TRACE(what);
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(write());
        EXPECT_LT(clock.elapsed(), 8000);
        EXPECT_TRUE(sqlca().errorMessage().startsWith(db::Sqlca::BusyText + u'\n')) << sqlca().errorMessage().toStdString();
        db().rollback();
        EXPECT_FALSE(other.ended());
    };
    refusedBusy("one statement", [&] { return db().run(QStringLiteral("UPDATE t_x SET name = 'z' WHERE id = 1")); });
    for (int rows : {3, 1000}) {
        refusedBusy(rows == 3 ? "bulk statement" : "bulk COPY", [&] {
            db::Bulk bulk(sqlca());
            return db().begin() && bulk.update(QStringLiteral("t_x"), {QStringLiteral("name")}, {QStringLiteral("id")}, {}, rows,
                               [](int r, db::Params &out) { out << QStringLiteral("z") << r + 1; });
        });
    }
    if (isPostgres()) {
        // The exam lock's bound of its own wait gives way to the standing
        // one, also where the transaction had lifted it.
        refusedBusy("after an exam lock", [&] {
            return db().begin() && db::lockExam(db().unit(), 1, 200).has_value() &&
                   db().run(QStringLiteral("SET LOCAL lock_timeout = 0")) &&
                   db::lockExamSite(db().unit(), 1, QStringLiteral("430102001"), 200).has_value() &&
                   db().run(QStringLiteral("UPDATE t_x SET name = 'z' WHERE id = 1"));
        });
    }
    other.release();
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_x WHERE name = 'z'")).toInt(), 0);
    // Once the row is free, the same write goes through.
    EXPECT_TRUE(db().run(QStringLiteral("UPDATE t_x SET name = 'z' WHERE id = 1")));
    EXPECT_TRUE(db().commit());
}

// The server ends the session: the first failure and every later one say
// that the connection is gone, with the code kept.
TEST_P(SqlcaTest, LostConnectionTellsTheUserWhatToDo)
{
    if (!isPostgres())
        GTEST_SKIP() << "the embedded database has no connection to lose";
    if (testsupport::throughPooler())
        GTEST_SKIP() << "a server session of the client's own, ended by its backend's number";
    db::Sqlca victim(QStringLiteral("victim"));
    ASSERT_TRUE(victim.connect(db().settings()));
    const auto pid = victim.scalar(QStringLiteral("SELECT pg_backend_pid()"));
    ASSERT_TRUE(pid);
    ASSERT_TRUE(db().run(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid->toInt()}));
    db().commit();
    for (const char *sql : {"SELECT 1", "UPDATE t_x SET name = 'a'", "SELECT 2"}) {
        SCOPED_TRACE(sql);
        testsupport::Writes writes(victim);
        EXPECT_FALSE(writes.run(QString::fromLatin1(sql)));
        const QString text = victim.errorMessage();
        // The number only with the database's text below it: no bare
        // "错误号：-1" over an empty line.
        if (victim.sqlerrtext.isEmpty()) {
            EXPECT_EQ(text, db::Sqlca::ConnectionLostText);
        } else {
            EXPECT_EQ(text, db::Sqlca::ConnectionLostText + QStringLiteral("\n错误号：") + victim.sqldbcode + u'\n' +
                                victim.sqlerrtext);
        }
        EXPECT_FALSE(text.endsWith(u'\n')) << text.toStdString();
    }
}

// The server ends the session while a statement runs: the first, prepared
// run of a statement with values and a later run of it keep the server's
// own code for it (57P01), under the sentence that says what to do.
TEST_P(SqlcaTest, ASessionEndedDuringAStatementKeepsTheServersCode)
{
    if (!isPostgres())
        GTEST_SKIP() << "the embedded database has no session to end";
    if (testsupport::throughPooler())
        GTEST_SKIP() << "a server session of the client's own, ended by its backend's number";
    for (const bool firstRun : {true, false}) {
        SCOPED_TRACE(firstRun ? "first run" : "later run");
        db::Sqlca victim(QStringLiteral("victim"));
        ASSERT_TRUE(victim.connect(db().settings()));
        const QString sql = QStringLiteral("SELECT pg_sleep(?), 'session end probe'");
        if (!firstRun)
            ASSERT_TRUE(victim.scalar(sql, {0}));
        const auto pid = victim.scalar(QStringLiteral("SELECT pg_backend_pid()"));
        ASSERT_TRUE(pid);
        std::thread killer([&] {
            db::Sqlca k(QStringLiteral("killer"));
            if (!k.connect(db().settings()))
                return;
            // Once the statement runs (however long that takes to happen).
            for (int i = 0; i < 3000; ++i) {
                const auto running = k.scalar(
                    QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ? AND state = 'active' "
                                   "AND query LIKE '%session end probe%'"),
                    {pid->toInt()});
                if (running && running->toInt() > 0)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            k.scalar(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid->toInt()});
            k.disconnect();
        });
        EXPECT_FALSE(victim.scalar(sql, {60}));
        killer.join();
        EXPECT_EQ(victim.sqldbcode, QStringLiteral("57P01")) << victim.errorMessage().toStdString();
        EXPECT_TRUE(victim.errorMessage().startsWith(db::Sqlca::ConnectionLostText)) << victim.errorMessage().toStdString();
        victim.disconnect();
    }
}

RUVO_DB_TEST_SUITE(SqlcaTest);

TEST(SqlcaStatic, ReadOnlyStatements)
{
    EXPECT_TRUE(db::Sqlca::isReadOnly(QStringLiteral("  select 1")));
    EXPECT_TRUE(db::Sqlca::isReadOnly(QStringLiteral("-- note\n(SELECT 1)")));
    EXPECT_TRUE(db::Sqlca::isReadOnly(QStringLiteral("WITH a AS (SELECT 1) SELECT * FROM a")));
    EXPECT_FALSE(db::Sqlca::isReadOnly(QStringLiteral("/* x */ UPDATE t SET a=1")));
    EXPECT_FALSE(db::Sqlca::isReadOnly(QStringLiteral("insert into t values (1)")));
}

} // namespace
