// Statements sent together to PostgreSQL, inside a unit or as reads alone:
// placeholders numbered outside quoted texts, values bound as the driver
// binds them, statements prepared once, the rows read back in order, a
// failure that stops the batch with the failing statement's error and
// leaves the unit storing nothing, and a read behind a site's lock that
// waits for the lock and then sees what its holder committed.
#include "platform/db/EngineHandles.h"
#include "platform/db/ExamLock.h"
#include "platform/db/IntegerRows.h"
#include "platform/db/Transaction.h"
#include "platform/db/UnitBatch.h"
#include "platform/db/pg/PgPipeline.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <limits>

using testsupport::DbTest;

namespace {

class PgPipelineTest : public DbTest {
protected:
    bool setUpSchema() const override { return false; }
    void SetUp() override
    {
        DbTest::SetUp();
        if (!isPostgres())
            GTEST_SKIP() << "statements are sent together to PostgreSQL only";
        db().exec(QStringLiteral("CREATE TABLE t_nums (k INTEGER PRIMARY KEY, site VARCHAR(9), mark INTEGER)"));
        for (int k = 1; k <= 4; ++k)
            db().exec(QStringLiteral("INSERT INTO t_nums (k, site, mark) VALUES (%1, 'a', %2)")
                          .arg(k)
                          .arg(k == 3 ? QStringLiteral("NULL") : QString::number(k * 10)));
        ASSERT_TRUE(db().commit());
    }
    QString marks()
    {
        db::IntegerRows rows;
        EXPECT_TRUE(rows.read(sqlca(), QStringLiteral("SELECT mark FROM t_nums ORDER BY k"), {}, 1));
        QStringList out;
        for (int r = 0; r < rows.rowCount(); ++r)
            out << (rows.at(r, 0) ? QString::number(*rows.at(r, 0)) : QStringLiteral("N"));
        return out.join(u' ');
    }
};

TEST_P(PgPipelineTest, RunsAUnitsWorkInTwoBatches)
{
    db::Transaction tx(sqlca());
    db::PgPipeline p(sqlca());
    ASSERT_TRUE(p.usableInUnit());
    EXPECT_FALSE(p.usable());
    // A "?" inside a quoted text is no placeholder; a text ending in a space
    // is bound trimmed, as the driver binds it.
    p.add(QStringLiteral("SELECT k, mark FROM t_nums WHERE site = ? AND k > ? AND '?' = '?' ORDER BY k"),
          {QStringLiteral("a "), 1});
    ASSERT_TRUE(p.run()) << sqlca().sqlerrtext.toStdString();
    db::IntegerRows rows;
    ASSERT_TRUE(p.integers(0, rows, 2));
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.at(0, 0), 2);
    EXPECT_EQ(rows.at(1, 1), std::nullopt);
    EXPECT_EQ(rows.at(2, 1), 40);
    EXPECT_TRUE(p.usableInUnit());
    p.add(QStringLiteral("UPDATE t_nums SET mark = ? WHERE k > ?"), {QVariant(QMetaType(QMetaType::LongLong)), 2});
    ASSERT_TRUE(p.run()) << sqlca().sqlerrtext.toStdString();
    EXPECT_EQ(p.affected(0), 2);
    EXPECT_TRUE(sqlca().inTransaction());
    ASSERT_TRUE(tx.commit()) << sqlca().sqlerrtext.toStdString();
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(marks(), QStringLiteral("10 20 N N"));
}

TEST_P(PgPipelineTest, AFailureStopsTheBatchAndTheUnitStoresNothing)
{
    {
        db::Transaction tx(sqlca());
        db::PgPipeline p(sqlca());
        ASSERT_TRUE(p.usableInUnit());
        p.add(QStringLiteral("UPDATE t_nums SET mark = 0 WHERE k = ?"), {1});
        p.add(QStringLiteral("INSERT INTO t_nums (k, site, mark) VALUES (?, 'b', 0)"), {2}); // a key taken
        p.add(QStringLiteral("UPDATE t_nums SET mark = 0 WHERE k = ?"), {4});
        EXPECT_FALSE(p.run());
        EXPECT_EQ(p.failedAt(), 1);
        EXPECT_EQ(sqlca().sqlcode, -1);
        EXPECT_EQ(sqlca().sqldbcode, QStringLiteral("23505"));
        EXPECT_FALSE(sqlca().sqlerrtext.isEmpty());
        // The unit can only be rolled back: its commit stores nothing.
        EXPECT_FALSE(p.usableInUnit());
        EXPECT_FALSE(tx.commit());
    }
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(marks(), QStringLiteral("10 20 N 40"));
    // The connection goes on as before, through the driver and in batches.
    db::PgPipeline p(sqlca());
    EXPECT_TRUE(p.usable());
    p.add(QStringLiteral("SELECT count(*) FROM t_nums"));
    ASSERT_TRUE(p.run());
    db::IntegerRows count;
    ASSERT_TRUE(p.integers(0, count, 1));
    EXPECT_EQ(count.at(0, 0), 4);
}

// A statement with values runs unnamed, nothing left on the server session;
// where the server is reached directly and statements are kept there, it is
// prepared once and run again by name, also twice in one batch, and one the
// server refuses to prepare is not taken for prepared.
TEST_P(PgPipelineTest, StatementsRunUnnamedOrArePreparedOnceOnADirectServer)
{
    for (const bool direct : {false, true}) {
        if (direct && testsupport::throughPooler())
            continue; // no session of the client's own
        SCOPED_TRACE(direct ? "kept on the session" : "unnamed");
        db::ConnectionSettings settings = db().settings();
        settings.directServer = direct;
        ASSERT_TRUE(sqlca().connect(settings)) << sqlca().errorMessage().toStdString();
        db::PgPipeline p(sqlca());
        const QString select = QStringLiteral("SELECT mark FROM t_nums WHERE k = ?");
        for (int k = 1; k <= 3; k += 2) {
            p.add(select, {k});
            p.add(select, {k + 1});
            ASSERT_TRUE(p.run()) << sqlca().sqlerrtext.toStdString();
            db::IntegerRows first, second;
            ASSERT_TRUE(p.integers(0, first, 1));
            ASSERT_TRUE(p.integers(1, second, 1));
            EXPECT_EQ(first.at(0, 0), k == 1 ? std::optional<qint64>(10) : std::nullopt);
            EXPECT_EQ(second.at(0, 0), (k + 1) * 10);
        }
        EXPECT_EQ(sqlca().scalar(QStringLiteral("SELECT count(*) FROM pg_prepared_statements WHERE statement = "
                                                 "'SELECT mark FROM t_nums WHERE k = $1'"))
                      .value_or(-1)
                      .toInt(),
                  direct ? 1 : 0);
        for (int round = 0; round < 2; ++round) {
            p.add(QStringLiteral("SELEC mark FROM t_nums WHERE k = ?"), {1});
            EXPECT_FALSE(p.run());
            EXPECT_EQ(sqlca().sqldbcode, QStringLiteral("42601"));
        }
        p.add(select, {2});
        ASSERT_TRUE(p.run()) << sqlca().sqlerrtext.toStdString();
    }
}

// Read as whole numbers: the server's text of each value taken whole; a
// value that is not a whole number, or is out of range, refuses the read.
TEST_P(PgPipelineTest, IntegersAreReadWholeOrRefused)
{
    const struct {
        const char *value;
        std::optional<qint64> read; // nullopt: refused
    } cases[] = {
        {"CAST(-7 AS INTEGER)", -7},
        {"CAST(9223372036854775807 AS BIGINT)", std::numeric_limits<qint64>::max()},
        {"CAST(-9223372036854775808 AS BIGINT)", std::numeric_limits<qint64>::min()},
        {"CAST(0 AS SMALLINT)", 0},
        {"CAST(1.5 AS NUMERIC)", std::nullopt},
        {"CAST(2.0 AS NUMERIC)", std::nullopt},
        {"CAST(99999999999999999999 AS NUMERIC)", std::nullopt},
        {"''", std::nullopt},
        {"'12a'", std::nullopt},
        {"' 12'", std::nullopt},
    };
    for (const auto &c : cases) {
        db::PgPipeline p(sqlca());
        p.add(QStringLiteral("SELECT %1, 5").arg(QString::fromLatin1(c.value)));
        ASSERT_TRUE(p.run()) << c.value << " " << sqlca().sqlerrtext.toStdString();
        db::IntegerRows rows;
        EXPECT_EQ(p.integers(0, rows, 2), c.read.has_value()) << c.value;
        if (c.read) {
            ASSERT_EQ(rows.rowCount(), 1) << c.value;
            EXPECT_EQ(rows.at(0, 0), c.read) << c.value;
            EXPECT_EQ(rows.at(0, 1), 5) << c.value;
        }
    }
}

TEST_P(PgPipelineTest, AReadBehindASiteLockSeesWhatTheHolderCommitted)
{
    db::Sqlca other(QStringLiteral("pipeline_other"));
    ASSERT_TRUE(other.connect(db().settings()));
    testsupport::Writes otherWrites(other);
    ASSERT_TRUE(db::lockExamSite(otherWrites.begun(), 1, QStringLiteral("430102001"), 1000));
    ASSERT_TRUE(other.run(QStringLiteral("UPDATE t_nums SET mark = 99 WHERE k = 1")));
    // The holder commits a moment later, sent on its own handle without
    // waiting for the answer.
    PGconn *holder = db::pgHandle(other.database());
    ASSERT_EQ(PQsendQuery(holder, "SELECT pg_sleep(0.3); COMMIT"), 1);
    {
        db::Transaction tx(sqlca());
        db::UnitBatch batch(tx);
        ASSERT_TRUE(batch.batched());
        const int locks = db::addExamSiteLock(batch, tx, 1, QStringLiteral("430102001"), 5000);
        batch.add(QStringLiteral("SELECT mark FROM t_nums WHERE k = 1"));
        const bool ran = batch.run();
        while (PGresult *r = PQgetResult(holder))
            PQclear(r);
        otherWrites.rollback(); // the driver's side of the holder's transaction
        ASSERT_TRUE(ran) << sqlca().sqlerrtext.toStdString();
        db::IntegerRows mark;
        ASSERT_TRUE(batch.integers(locks, mark, 1));
        EXPECT_EQ(mark.at(0, 0), 99);
        EXPECT_TRUE(batch.commit()) << sqlca().sqlerrtext.toStdString();
    }
    // A lock held too long fails the batch as a busy exam.
    ASSERT_TRUE(db::lockExamSite(otherWrites.begun(), 1, QStringLiteral("430102001"), 1000));
    {
        db::Transaction tx(sqlca());
        db::UnitBatch batch(tx);
        const int locks = db::addExamSiteLock(batch, tx, 1, QStringLiteral("430102001"), 200);
        batch.add(QStringLiteral("UPDATE t_nums SET mark = 0 WHERE k = 1"));
        EXPECT_FALSE(batch.commit());
        ASSERT_EQ(locks, 1);
        EXPECT_EQ(batch.failedAt(), 0);
        EXPECT_TRUE(db::isExamBusy(sqlca()));
    }
    EXPECT_FALSE(sqlca().inTransaction());
    otherWrites.rollback();
    EXPECT_EQ(marks(), QStringLiteral("99 20 N 40"));
    other.disconnect();
}

} // namespace

RUVO_DB_TEST_SUITE(PgPipelineTest);
