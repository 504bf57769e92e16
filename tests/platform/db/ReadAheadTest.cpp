// Reads sent ahead together: on PostgreSQL outside a unit every read added
// goes in one round trip and the reads that follow take their results
// without one, each exactly what it reads alone (a read added twice taken
// twice); a read that fails, and those after it in the batch, run alone
// and fail or read as they always do; anything else run on the connection,
// or the end of the scope, drops what is held, so a later read reads
// afresh. On SQLite and inside a unit nothing is sent ahead.
#include "platform/db/ReadAhead.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"

#include "tests/support/TestDb.h"

namespace {

class ReadAheadTest : public testsupport::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec(QStringLiteral("CREATE TABLE ahead_rows (id integer PRIMARY KEY, note varchar(20))"));
        db().exec(QStringLiteral("INSERT INTO ahead_rows (id, note) VALUES (1, '一'), (2, '𠮷'), (3, NULL)"));
        ASSERT_TRUE(db().commit());
    }
    static QStringList notes(db::Sqlca &sqlca, const QString &sql, const db::Params &params = {})
    {
        QStringList out;
        db::Rows rows = sqlca.exec(sql, params);
        if (!rows.ok())
            return {QStringLiteral("failed")};
        while (rows.next())
            out << (rows.isNull(0) ? QStringLiteral("NULL") : rows.text(0));
        return out;
    }
};

const QString ById = QStringLiteral("SELECT note FROM ahead_rows WHERE id = ?");
const QString All = QStringLiteral("SELECT note FROM ahead_rows ORDER BY id");
const QString Failing = QStringLiteral("SELECT note FROM ahead_rows_gone");

TEST_P(ReadAheadTest, ReadsGoTogetherAndEachReadsWhatItReadsAlone)
{
    std::unique_ptr<testsupport::LinkedConnection> linked;
    if (isPostgres())
        linked = std::make_unique<testsupport::LinkedConnection>(db());
    db::Sqlca &client = linked ? linked->sqlca() : sqlca();
    const auto trips = [&] { return linked ? linked->tripsSinceLast() : 0u; };
    struct Case {
        const char *what;
        std::vector<std::pair<QString, db::Params>> reads; // added, then run in order
        std::uint64_t tripsAhead, tripsAfter;              // on PostgreSQL
    };
    const Case cases[] = {
        {"three reads", {{ById, {1}}, {ById, {2}}, {All, {}}}, 1, 0},
        {"one read twice", {{All, {}}, {ById, {3}}, {All, {}}}, 1, 0},
        // The batch's aborted transaction ended (one more round trip); the
        // failed read and the one after it run alone (the failure one more
        // for its own), the one before it was held.
        {"a failure", {{ById, {1}}, {Failing, {}}, {ById, {2}}}, 2, 3},
        // One read alone is not sent ahead.
        {"one read", {{ById, {1}}}, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        trips();
        db::ReadAhead ahead(client);
        for (const auto &[sql, params] : c.reads)
            ahead.add(sql, params);
        ahead.send();
        if (linked) {
            EXPECT_EQ(trips(), c.tripsAhead);
        }
        for (const auto &[sql, params] : c.reads) {
            QStringList expected;
            if (sql == Failing)
                expected = {QStringLiteral("failed")};
            else if (sql == All)
                expected = {QStringLiteral("一"), QStringLiteral("𠮷"), QStringLiteral("NULL")};
            else
                expected = {params.front().toInt() == 1   ? QStringLiteral("一")
                            : params.front().toInt() == 2 ? QStringLiteral("𠮷")
                                                          : QStringLiteral("NULL")};
            EXPECT_EQ(notes(client, sql, params), expected) << sql.toStdString();
        }
        if (linked) {
            EXPECT_EQ(trips(), c.tripsAfter);
        }
        EXPECT_FALSE(client.engineInTransaction());
    }
}

TEST_P(ReadAheadTest, WhatIsHeldGoesWithTheScopeAndWithAnythingElseRun)
{
    std::unique_ptr<testsupport::LinkedConnection> linked;
    if (isPostgres())
        linked = std::make_unique<testsupport::LinkedConnection>(db());
    db::Sqlca &client = linked ? linked->sqlca() : sqlca();
    const QStringList before{QStringLiteral("一")}, after{QStringLiteral("改")};
    for (const char *end : {"the scope", "a unit", "inside a unit"}) {
        SCOPED_TRACE(end);
        db().exec(QStringLiteral("UPDATE ahead_rows SET note = '一' WHERE id = 1"));
        ASSERT_TRUE(db().commit());
        std::optional<db::ReadAhead> ahead(std::in_place, client);
        if (std::string(end) == "inside a unit") {
            // Nothing is sent ahead in a unit: each read is the unit's.
            db::Transaction tx(client);
            ASSERT_TRUE(tx.ok());
            ahead->add(ById, {1});
            ahead->add(All);
            EXPECT_EQ(ahead->send(), 0);
            EXPECT_EQ(notes(client, ById, {1}), before);
            continue;
        }
        ahead->add(ById, {1});
        ahead->add(All);
        EXPECT_EQ(ahead->send(), isPostgres() ? 2 : 0);
        // Another client changes the row after the reads were sent.
        db().exec(QStringLiteral("UPDATE ahead_rows SET note = '改' WHERE id = 1"));
        ASSERT_TRUE(db().commit());
        if (std::string(end) == "the scope") {
            ahead.reset();
        } else {
            db::Transaction tx(client);
            ASSERT_TRUE(tx.ok());
            EXPECT_TRUE(client.run(QStringLiteral("UPDATE ahead_rows SET note = note WHERE id = 2")));
            EXPECT_TRUE(tx.commit());
        }
        EXPECT_EQ(notes(client, ById, {1}), after);
    }
}

RUVO_DB_TEST_SUITE(ReadAheadTest);

} // namespace
