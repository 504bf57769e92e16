// A grid save against a row another client holds: whatever the number of
// rows, the save ends within the standing bound (plus a second), with the
// busy sentence, and stores nothing.
#include "GridFixture.h"

#include <QElapsedTimer>

using gridtest::GridTest;

namespace {

TEST_P(GridTest, ASaveAgainstAHeldRowEndsWithinOneBoundAndStoresNothing)
{
    for (int i = 0; i < 1197; ++i)
        addPerson(QStringLiteral("人%1").arg(i), QStringLiteral("1"), "1", {}, {});
    ASSERT_TRUE(db().commit());
    constexpr int Bound = 1000;
    const testsupport::StandingWait bound(Bound);
    for (int rows : {1, 2, 30, 1200}) {
        SCOPED_TRACE(rows);
        messages.clear();
        dw::Grid g(gridtest::staffDef(dw::WhereMode::Key));
        ASSERT_EQ(g.retrieve(), 1200);
        const int held = (rows + 1) / 2; // a row in the middle of the save
        const qint64 heldKey = g.item(held, u"xh").toInteger();
        testsupport::OtherClientTransaction other(
            db().settings(), {QStringLiteral("UPDATE t_grid_ry SET bz = bz WHERE xh = %1").arg(heldKey)}, 30000, false);
        ASSERT_TRUE(other.ok()) << other.error().toStdString();
        for (int r = 1; r <= rows; ++r)
            g.setItem(r, u"bz", QVariant(QStringLiteral("改")));
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(g.update(db().unit()), -1);
        EXPECT_LT(clock.elapsed(), Bound + 1000);
        // Told once no unit holds the connection (on SQLite none began).
        if (sqlca().inTransaction()) {
            EXPECT_TRUE(messages.shown().empty());
        }
        db().rollback();
        g.showKept();
        ASSERT_TRUE(messages.last());
        EXPECT_TRUE(messages.last()->text.startsWith(db::Sqlca::BusyText + u'\n')) << messages.last()->text.toStdString();
        EXPECT_FALSE(other.ended());
        other.release();
        EXPECT_EQ(count(QStringLiteral("bz = '改'")), 0);
    }
}

} // namespace
