// What a connection to the server costs in round trips, counted through a
// delayed link: the driver's own start-up exchange, then the session's
// settings sent together.
#include "tests/support/TestDb.h"

namespace {

class RoundTripTest : public testsupport::DbTest {};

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
        // libpq's start-up and the driver's own queries take 7; the session's
        // settings (messages, date style, waits, bounds, keepalives, schema)
        // one more, however many they are.
        EXPECT_LE(link.roundTrips(), 8u);
        // Every setting took.
        EXPECT_EQ(client.scalar(QStringLiteral("SHOW client_min_messages"))->toString(), QStringLiteral("warning"));
        EXPECT_EQ(client.scalar(QStringLiteral("SHOW tcp_keepalives_count"))->toString().isEmpty(), false);
        if (schema)
            EXPECT_TRUE(client.scalar(QStringLiteral("SHOW search_path"))->toString().contains(settings.schema));
        client.disconnect();
    }
}

RUVO_DB_TEST_SUITE(RoundTripTest);

} // namespace
