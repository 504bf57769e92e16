// What the connection and its statements cost in round trips, counted
// through a delayed link: the start-up exchange is libpq's alone, the
// settings travel with each transaction's BEGIN, a statement inside a unit
// that already wrote goes out with its
// savepoint, and the end of a connection sends nothing to wait for.
#include "platform/db/DuplicateKey.h"
#include "platform/db/HandleReads.h"
#include "platform/db/IntegerRows.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"
#include "platform/db/UnitBatch.h"

#include <functional>
#include <memory>
#include "tests/support/TestDb.h"

namespace {

class RoundTripTest : public testsupport::DbTest {
protected:
    // The table the units write, made and committed on the test's own
    // connection.
    void makeRows()
    {
        db().exec(QStringLiteral("CREATE TABLE trip_rows (id integer PRIMARY KEY, note varchar(20))"));
        ASSERT_TRUE(db().commit());
    }
};

TEST_P(RoundTripTest, ConnectingSendsTheSessionSettingsTogether)
{
    if (!isPostgres())
        GTEST_SKIP() << "round trips are a server's";
    for (const bool schema : {false, true}) {
        SCOPED_TRACE(schema ? "a schema of its own" : "the server's default schema");
        delaylink::DelayLink link(db().settings().servername.section(u':', 0, 0).toStdString(),
                                  db().settings().servername.section(u':', 1).toInt());
        ASSERT_TRUE(link.start()) << link.error();
        db::ConnectionSettings settings = db().settings();
        settings.servername = QStringLiteral("127.0.0.1:%1").arg(link.port());
        if (!schema)
            settings.schema.clear();
        db::Sqlca client(QStringLiteral("counted"));
        ASSERT_TRUE(client.connect(settings)) << client.errorMessage().toStdString();
        // libpq's start-up (the encryption asked for, the login), the
        // settings (messages, date style, waits, bounds, schema) going with
        // each transaction, however many they are.
        EXPECT_LE(link.roundTrips(), 3u);
        // Every setting took.
        EXPECT_EQ(client.scalar(QStringLiteral("SHOW client_min_messages"))->toString(), QStringLiteral("warning"));
        EXPECT_EQ(client.scalar(QStringLiteral("SHOW tcp_keepalives_count"))->toString().isEmpty(), false);
        EXPECT_EQ(client.scalar(QStringLiteral("SELECT setting FROM pg_settings WHERE name = 'lock_timeout'"))
                      ->toString(),
                  QString::number(db::standingWait()));
        EXPECT_EQ(client.scalar(QStringLiteral("SHOW DateStyle"))->toString(), QStringLiteral("ISO, YMD"));
        if (schema) {
            EXPECT_TRUE(client.scalar(QStringLiteral("SHOW search_path"))->toString().contains(settings.schema));
        }
        // Statements run unnamed: nothing prepared to drop at the end.
        ASSERT_TRUE(client.scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = ?"),
                                  {QStringLiteral("pg_class")}));
        const auto before = link.roundTrips();
        client.disconnect();
        EXPECT_LE(link.roundTrips() - before, 1u);
    }
}

TEST_P(RoundTripTest, AStatementAfterTheUnitsFirstWriteTakesOneRoundTrip)
{
    if (!isPostgres())
        GTEST_SKIP() << "round trips are a server's";
    makeRows();
    testsupport::LinkedConnection linked(db());
    db::Sqlca &sqlca = linked.sqlca();
    db::Transaction tx(sqlca);
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(sqlca.run(QStringLiteral("INSERT INTO trip_rows (id, note) VALUES (?, ?)"), {1, QStringLiteral("一")}))
        << sqlca.errorMessage().toStdString();
    struct Case {
        const char *what;
        QString sql;
        db::Params params;
    };
    const Case cases[] = {
        {"a read with values", QStringLiteral("SELECT note FROM trip_rows WHERE id = ?"), {1}},
        {"a read without", QStringLiteral("SELECT count(*) FROM trip_rows"), {}},
        {"a write with values", QStringLiteral("INSERT INTO trip_rows (id, note) VALUES (?, ?)"), {2, QStringLiteral("二")}},
        {"a write without", QStringLiteral("UPDATE trip_rows SET note = note || '?' WHERE id = 2"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        linked.tripsSinceLast();
        EXPECT_TRUE(sqlca.run(c.sql, c.params)) << sqlca.errorMessage().toStdString();
        EXPECT_EQ(linked.tripsSinceLast(), 1u);
    }
    // A whole read on the connection's own handle goes out the same way.
    for (const int from : {1, -1}) {
        SCOPED_TRACE(from < 0 ? "a failed read on the handle" : "a read on the handle");
        int seen = 0;
        linked.tripsSinceLast();
        EXPECT_EQ(db::readOnHandle(sqlca,
                                   from < 0 ? QStringLiteral("SELECT id / (id - id) FROM trip_rows")
                                            : QStringLiteral("SELECT id FROM trip_rows WHERE id >= ?"),
                                   from < 0 ? QVariantList{} : QVariantList{from}, db::HandleRead::Whole,
                                   [&](const db::HandleRow &) { return ++seen > 0; }),
                  from > 0);
        EXPECT_EQ(seen, from > 0 ? 2 : 0);
        EXPECT_EQ(linked.tripsSinceLast(), 1u);
    }
    // A failure costs nothing more (it is undone in the next statement's
    // round trip), and the unit goes on as it was.
    linked.tripsSinceLast();
    EXPECT_FALSE(sqlca.run(QStringLiteral("INSERT INTO trip_rows (id, note) VALUES (?, ?)"), {1, QStringLiteral("重")}));
    EXPECT_EQ(sqlca.sqldbcode, QStringLiteral("23505"));
    EXPECT_EQ(linked.tripsSinceLast(), 1u);
    EXPECT_EQ(sqlca.scalar(QStringLiteral("SELECT note FROM trip_rows WHERE id = ?"), {2})->toString(),
              QStringLiteral("二?"));
    EXPECT_EQ(linked.tripsSinceLast(), 1u);
    EXPECT_TRUE(tx.commit());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM trip_rows")).toInt(), 2);
}

// A read outside a unit goes out in a transaction that only reads, its
// BEGIN, its settings and COMMIT with it: one round trip, the first run of a
// read with values as the later ones; a
// failed read one more, to end the transaction it aborted.
TEST_P(RoundTripTest, AReadOutsideAUnitTakesOneRoundTrip)
{
    if (!isPostgres())
        GTEST_SKIP() << "round trips are a server's";
    db().exec(QStringLiteral("CREATE TABLE trip_rows (id integer PRIMARY KEY, note varchar(20))"));
    db().exec(QStringLiteral("INSERT INTO trip_rows (id, note) VALUES (1, '一')"));
    ASSERT_TRUE(db().commit());
    testsupport::LinkedConnection linked(db());
    db::Sqlca &sqlca = linked.sqlca();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first" : "again");
        linked.tripsSinceLast();
        EXPECT_EQ(sqlca.scalar(QStringLiteral("SELECT note FROM trip_rows WHERE id = ?"), {1})->toString(),
                  QStringLiteral("一"));
        EXPECT_EQ(linked.tripsSinceLast(), 1u);
        EXPECT_EQ(sqlca.scalar(QStringLiteral("SELECT count(*) FROM trip_rows"))->toInt(), 1);
        EXPECT_EQ(linked.tripsSinceLast(), 1u);
    }
    EXPECT_FALSE(sqlca.run(QStringLiteral("SELECT id / (id - id) FROM trip_rows WHERE id = ?"), {1}));
    EXPECT_EQ(sqlca.sqldbcode, QStringLiteral("22012"));
    EXPECT_EQ(linked.tripsSinceLast(), 2u);
    EXPECT_FALSE(sqlca.engineInTransaction());
    EXPECT_EQ(sqlca.scalar(QStringLiteral("SELECT note FROM trip_rows WHERE id = ?"), {1})->toString(),
              QStringLiteral("一"));
}

// A unit's opening, its groups' savepoints and releases, and the undoing of
// a failed group travel with the unit's next statement: a unit costs the
// round trips of its statements and its commit, and one that sends no
// statement costs none. What each stored is what the engine holds.
TEST_P(RoundTripTest, AUnitsOwnCommandsTravelWithItsStatements)
{
    if (!isPostgres())
        GTEST_SKIP() << "round trips are a server's";
    makeRows();
    testsupport::LinkedConnection linked(db());
    db::Sqlca &sqlca = linked.sqlca();
    const QString insert = QStringLiteral("INSERT INTO trip_rows (id, note) VALUES (?, ?)");
    struct Case {
        const char *what;
        std::function<bool(db::Sqlca &)> work; // the unit's statements; false: the unit is given up
        bool commits;
        std::uint64_t trips;
        int rows; // rows stored after it
    };
    const Case cases[] = {
        {"a unit that sends nothing", [](db::Sqlca &) { return true; }, true, 0, 0},
        {"a unit given up before its first statement", [](db::Sqlca &) { return false; }, false, 0, 0},
        {"one write, then the commit",
         [&](db::Sqlca &s) {
             return s.run(insert, {1, QStringLiteral("一")});
         },
         true, 2, 1},
        {"a read, a write, the commit",
         [&](db::Sqlca &s) {
             return s.scalar(QStringLiteral("SELECT count(*) FROM trip_rows")).has_value() &&
                    s.run(insert, {2, QStringLiteral("二")});
         },
         true, 3, 2},
        {"a group of two writes",
         [&](db::Sqlca &s) {
             return s.atomic([&] {
                 return s.run(insert, {3, QStringLiteral("三")}) && s.run(insert, {4, QStringLiteral("四")});
             });
         },
         true, 3, 4},
        {"a failed group, then a write",
         [&](db::Sqlca &s) {
             const bool failed = !s.atomic([&] {
                 return s.run(insert, {5, QStringLiteral("五")}) && s.run(insert, {1, QStringLiteral("重")});
             });
             return failed && s.run(insert, {6, QStringLiteral("六")});
         },
         true, 4, 5},
        {"an empty group and a group with a row",
         [&](db::Sqlca &s) {
             if (!s.atomic([] { return true; }))
                 return false;
             return s.atomic([&] { return s.run(insert, {7, QStringLiteral("七")}); });
         },
         true, 2, 6},
        {"a write given up",
         [&](db::Sqlca &s) {
             s.run(insert, {8, QStringLiteral("八")});
             return false;
         },
         false, 2, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        linked.tripsSinceLast();
        {
            db::Transaction tx(sqlca);
            ASSERT_TRUE(tx.ok());
            const bool done = c.work(sqlca);
            EXPECT_EQ(done, c.commits) << sqlca.errorMessage().toStdString();
            if (done)
                EXPECT_TRUE(tx.commit()) << sqlca.errorMessage().toStdString();
        }
        EXPECT_EQ(linked.tripsSinceLast(), c.trips);
        EXPECT_FALSE(sqlca.engineInTransaction());
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM trip_rows")).toInt(), c.rows);
    }
}

// A unit's batch runs in rounds, each numbering its statements from 0, and
// the last may commit the unit with it: on PostgreSQL its statements and the
// COMMIT in one round trip (the first round with the unit's BEGIN). A
// statement of it that fails is named, and stores nothing of the unit.
TEST_P(RoundTripTest, AUnitsBatchCommitsItInItsRoundTrip)
{
    makeRows();
    std::unique_ptr<testsupport::LinkedConnection> linked;
    if (isPostgres())
        linked = std::make_unique<testsupport::LinkedConnection>(db());
    db::Sqlca &sqlca = linked ? linked->sqlca() : db().sqlca();
    const auto trips = [&] { return linked ? linked->tripsSinceLast() : 0u; };
    const auto stored = [&] { return sqlca.scalar(QStringLiteral("SELECT count(*) FROM trip_rows"))->toInt(); };
    const QString insert = QStringLiteral("INSERT INTO trip_rows (id, note) VALUES (?, ?)");
    struct Case {
        const char *what;
        int second; // the id the batch's second write stores
        bool commits;
        int failedAt;
        int rows; // stored after it
    };
    const Case cases[] = {
        {"two writes and the commit", 2, true, -1, 2},
        {"a write whose key is taken", 2, false, 1, 2},
        {"two writes again", 3, true, -1, 4},
    };
    int first = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        trips();
        db::Transaction tx(sqlca);
        ASSERT_TRUE(tx.ok());
        db::UnitBatch batch(tx);
        const int count = batch.add(QStringLiteral("SELECT count(*) FROM trip_rows"));
        ASSERT_TRUE(batch.run()) << sqlca.errorMessage().toStdString();
        db::IntegerRows before;
        ASSERT_TRUE(batch.integers(count, before, 1));
        EXPECT_EQ(before.at(0, 0), std::optional<qint64>(c.rows - (c.commits ? 2 : 0)));
        EXPECT_EQ(trips(), linked ? 1u : 0u);
        EXPECT_EQ(batch.add(insert, {++first, QStringLiteral("一")}), 0); // a round of its own
        batch.add(insert, {c.second, QStringLiteral("二")});
        EXPECT_EQ(batch.commit(), c.commits) << sqlca.errorMessage().toStdString();
        EXPECT_EQ(batch.failedAt(), c.failedAt);
        if (!c.commits) {
            EXPECT_TRUE(db::isDuplicateKey(sqlca)) << sqlca.sqldbcode.toStdString();
            EXPECT_TRUE(sqlca.explanation().isEmpty()) << sqlca.explanation().toStdString();
        }
        EXPECT_EQ(trips(), linked ? (c.commits ? 1u : 2u) : 0u); // (a failure: and its ROLLBACK)
        EXPECT_FALSE(sqlca.engineInTransaction());
        EXPECT_EQ(stored(), c.rows);
    }
}

RUVO_DB_TEST_SUITE(RoundTripTest);

} // namespace
