// The client behind a transaction-pooling PgBouncer as directly: it
// connects through one that takes only the start-up parameters it tracks;
// every transaction runs with the client's settings (the schema searched,
// the waits and bounds, the forms of dates, bytes and strings, the messages)
// whatever server connection it is given and whichever way it goes out; and
// two clients sharing a pool of two server connections each see only their
// own results and rows.
#include "platform/db/HandleReads.h"
#include "platform/db/IntegerRows.h"
#include "platform/db/pg/PgPipeline.h"
#include "tests/support/TestDb.h"
#include "platform/db/Transaction.h"
#include "platform/db/UnitBatch.h"

#include <functional>
#include <memory>

namespace {

class PoolerTest : public testsupport::DbTest {};

// How many of the client's settings hold in the transaction the statement
// runs in: all seven when each is as the client sets it.
const QString SettingsHeld = QStringLiteral(
    "SELECT CAST(CAST(extract(epoch FROM CAST(current_setting('lock_timeout') AS interval)) * 1000 AS bigint) = "
    "CAST(? AS bigint) AS integer) + "
    "CAST(CAST(extract(epoch FROM CAST(current_setting('idle_in_transaction_session_timeout') AS interval)) * 1000 "
    "AS bigint) = CAST(? AS bigint) AS integer) + "
    "CAST(current_setting('client_min_messages') = ? AS integer) + "
    "CAST(current_setting('bytea_output') = ? AS integer) + "
    "CAST(current_setting('DateStyle') = ? AS integer) + "
    "CAST(current_setting('standard_conforming_strings') = ? AS integer) + "
    "CAST(current_schema() = ? AS integer)");
constexpr int SettingsCount = 7;

db::Params expectedSettings(const db::ConnectionSettings &settings, int standingWaitMs)
{
    return {standingWaitMs,           settings.idleTransactionTimeoutMs, QStringLiteral("warning"),
            QStringLiteral("hex"),    QStringLiteral("ISO, YMD"),         QStringLiteral("on"),
            settings.schema};
}

// The settings held, read each way a statement goes out; -1 when the read
// failed.
struct Way {
    const char *what;
    std::function<int(db::Sqlca &, const db::Params &)> read;
};

int onHandle(db::Sqlca &s, const db::Params &params)
{
    int held = -1;
    QVariantList values(params.begin(), params.end());
    QString error;
    if (!db::readOnHandle(
            s, SettingsHeld, values, db::HandleRead::Whole,
            [&](const db::HandleRow &row) {
                held = int(row.integer(0));
                return true;
            },
            &error))
        ADD_FAILURE() << error.toStdString();
    return held;
}

const Way Ways[] = {
    {"a read alone",
     [](db::Sqlca &s, const db::Params &p) { return s.scalar(SettingsHeld, p).value_or(-1).toInt(); }},
    {"a unit's statement",
     [](db::Sqlca &s, const db::Params &p) {
         db::Transaction tx(s);
         const int held = s.scalar(SettingsHeld, p).value_or(-1).toInt();
         tx.rollback();
         return held;
     }},
    {"a unit's statement after it wrote",
     [](db::Sqlca &s, const db::Params &p) {
         db::Transaction tx(s);
         if (!s.run(QStringLiteral("UPDATE pool_marks SET n = n + 1")))
             return -1;
         const int held = s.scalar(SettingsHeld, p).value_or(-1).toInt();
         tx.rollback();
         return held;
     }},
    {"a read on the handle alone", onHandle},
    {"a read on the handle in a unit",
     [](db::Sqlca &s, const db::Params &p) {
         db::Transaction tx(s);
         const int held = onHandle(s, p);
         tx.rollback();
         return held;
     }},
    {"a pipeline's read alone",
     [](db::Sqlca &s, const db::Params &p) {
         db::PgPipeline pipeline(s);
         if (!pipeline.usable())
             return -1;
         pipeline.add(SettingsHeld, p);
         db::IntegerRows rows;
         if (!pipeline.run() || !pipeline.integers(0, rows, 1))
             return -1;
         return int(rows.at(0, 0).value_or(-1));
     }},
    {"a unit's batch committed with it",
     [](db::Sqlca &s, const db::Params &p) {
         db::Transaction tx(s);
         db::UnitBatch batch(tx);
         if (!batch.batched())
             return -1;
         batch.add(SettingsHeld, p);
         batch.add(QStringLiteral("UPDATE pool_marks SET n = n + 1"));
         db::IntegerRows rows;
         if (!batch.run() || !batch.integers(0, rows, 1))
             return -1;
         const int held = int(rows.at(0, 0).value_or(-1));
         return batch.commit() ? held : -1;
     }},
};

TEST_P(PoolerTest, EveryTransactionRunsWithTheClientsSettingsWhicheverWayItGoesOut)
{
    if (!isPostgres())
        GTEST_SKIP() << "a server's settings";
    db().exec(QStringLiteral("CREATE TABLE pool_marks (n integer)"));
    db().exec(QStringLiteral("INSERT INTO pool_marks (n) VALUES (0)"));
    ASSERT_TRUE(db().commit());
    struct Client {
        const char *what;
        std::optional<db::ConnectionSettings> settings;
    };
    const Client clients[] = {{"directly", db().settings()}, {"through the pooler", testsupport::pooledServer(db().settings())}};
    for (const Client &c : clients) {
        SCOPED_TRACE(c.what);
        if (!c.settings)
            continue; // no pooler named
        db::Sqlca client(QStringLiteral("pool_settings"));
        ASSERT_TRUE(client.connect(*c.settings)) << client.errorMessage().toStdString();
        for (const int wait : {db::standingWait(), 4321}) {
            SCOPED_TRACE(wait);
            const testsupport::StandingWait bound(wait);
            for (const Way &way : Ways) {
                SCOPED_TRACE(way.what);
                EXPECT_EQ(way.read(client, expectedSettings(*c.settings, wait)), SettingsCount)
                    << client.errorMessage().toStdString();
                EXPECT_FALSE(client.engineInTransaction());
            }
        }
        client.disconnect();
    }
}

// Two clients through a pool of two server connections, each of its own
// statements (texts of its own, with values) outside units and inside, one
// holding its unit's server connection while the other reads and writes:
// each gets its own statements' results and stores its own rows.
TEST_P(PoolerTest, TwoClientsThroughAPoolOfTwoSeeOnlyTheirOwnResultsAndRows)
{
    if (!isPostgres())
        GTEST_SKIP() << "a server's pooler";
    const auto pooled = testsupport::pooledServer(db().settings());
    if (!pooled)
        GTEST_SKIP() << "no PgBouncer named (RUVO_TEST_PGBOUNCER)";
    db().exec(QStringLiteral("CREATE TABLE pool_rows (client integer NOT NULL, n integer NOT NULL, note varchar(4))"));
    ASSERT_TRUE(db().commit());
    struct Client {
        int id;
        QString read;   // its own read: its result tells whose it is
        QString insert; // its own insert: the row tells whose it is
        std::unique_ptr<db::Sqlca> sqlca;
        int stored = 0;
    };
    Client clients[2] = {
        {1, QStringLiteral("SELECT CAST(? AS integer) * 10 + 1"),
         QStringLiteral("INSERT INTO pool_rows (client, n, note) VALUES (1, ?, 'a')"), nullptr},
        {2, QStringLiteral("SELECT 2 + 10 * CAST(? AS integer)"),
         QStringLiteral("INSERT INTO pool_rows (note, n, client) VALUES ('b', ?, 2)"), nullptr},
    };
    for (Client &c : clients) {
        c.sqlca = std::make_unique<db::Sqlca>(QStringLiteral("pool_client_%1").arg(c.id));
        ASSERT_TRUE(c.sqlca->connect(*pooled)) << c.sqlca->errorMessage().toStdString();
    }
    auto reads = [](Client &c, int n) {
        const auto v = c.sqlca->scalar(c.read, {n});
        EXPECT_TRUE(v.has_value()) << c.id << ": " << c.sqlca->errorMessage().toStdString();
        EXPECT_EQ(v.value_or(-1).toInt(), n * 10 + c.id) << "client " << c.id << " got another's result";
    };
    auto writes = [](Client &c, int n) {
        const bool stored = c.sqlca->atomic([&] { return c.sqlca->run(c.insert, {n}); });
        EXPECT_TRUE(stored) << c.id << ": " << c.sqlca->errorMessage().toStdString();
        c.stored += stored ? 1 : 0;
    };
    auto ownRows = [](Client &c) {
        return c.sqlca->scalar(QStringLiteral("SELECT count(*) FROM pool_rows WHERE client = ? AND note = ?"),
                               {c.id, c.id == 1 ? QStringLiteral("a") : QStringLiteral("b")})
            .value_or(-1)
            .toInt();
    };
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        Client &holding = clients[round % 2];
        Client &other = clients[1 - round % 2];
        reads(holding, round);
        reads(other, round);
        {
            // One holds a server connection in its unit while the other
            // takes the pool's second one, alone and in a unit of its own.
            db::Transaction held(*holding.sqlca);
            ASSERT_TRUE(held.ok()) << holding.sqlca->errorMessage().toStdString();
            writes(holding, round);
            reads(other, round + 100);
            {
                db::Transaction tx(*other.sqlca);
                ASSERT_TRUE(tx.ok()) << other.sqlca->errorMessage().toStdString();
                reads(other, round + 200);
                writes(other, round);
                EXPECT_TRUE(tx.commit()) << other.sqlca->errorMessage().toStdString();
            }
            reads(holding, round + 300);
            writes(holding, round + 1000);
            EXPECT_TRUE(held.commit()) << holding.sqlca->errorMessage().toStdString();
        }
        reads(other, round + 400);
    }
    for (Client &c : clients) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ownRows(c), c.stored);
        c.sqlca->disconnect();
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM pool_rows")).toInt(),
              clients[0].stored + clients[1].stored);
    EXPECT_EQ(clients[0].stored + clients[1].stored, 30 * 3);
}

} // namespace

RUVO_DB_TEST_SUITE(PoolerTest);
