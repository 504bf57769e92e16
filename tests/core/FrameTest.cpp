// The main frame's start: role menus, server clock, finance right, status
// bar texts; and the row colours.
#include "core/frame/FrameStart.h"
#include "core/frame/RoleMenu.h"
#include "core/frame/RowColours.h"
#include "platform/grid/Expression.h"
#include "tests/core/LoginFixtures.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

using namespace core::frame;
using core::RoleMenu;

// The rules are tried in a fixed order: type 2 is a unit, then code 00 is the administrator, then
// the finance mark decides between finance and authority. The administrator therefore keeps his
// menu with the mark set or not.
TEST(RoleRule, FirstMatchingRowDecides)
{
    struct Case {
        int yh_lx;
        const char *cz_bh;
        int cw;
        RoleMenu menu;
        const char *name;
    };
    const Case cases[] = {
        {2, "430100001", 0, RoleMenu::Unit, "m_ruvo_kd"},
        {2, "00", 1, RoleMenu::Unit, "m_ruvo_kd"}, // the type is tested before the code
        {1, "00", 0, RoleMenu::Administrator, "m_ruvo"},
        {1, "00", 1, RoleMenu::Administrator, "m_ruvo"},
        {1, "01", 1, RoleMenu::Finance, "m_ruvo_cw"},
        {1, "01", 0, RoleMenu::Authority, "m_ruvo_kq"},
    };
    for (const auto &c : cases) {
        // A local state is passed in, so these cases leave the shared one alone.
        core::AppState s;
        s.yh_lx = c.yh_lx;
        s.cz_bh = QString::fromLatin1(c.cz_bh);
        s.yh_lx_cw = c.cw;
        EXPECT_EQ(core::roleMenu(s), c.menu) << c.yh_lx << " " << c.cz_bh << " " << c.cw;
        EXPECT_EQ(core::roleMenuName(core::roleMenu(s)), QString::fromLatin1(c.name));
    }
}

TEST(ServerClock, FixedPlacesOfTheTimeText)
{
    const sys_time t = parseServerTime(QStringLiteral("2024-03-05 08:07:09"));
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 5);
    // The text carries neither weekday nor milliseconds, so both stay 0. The 0 is no statement
    // about the day, which was a Tuesday.
    EXPECT_EQ(t.dayweek, 0);
    EXPECT_EQ(t.hour, 8);
    EXPECT_EQ(t.min, 7);
    EXPECT_EQ(t.sec, 9);
    EXPECT_EQ(t.millsec, 0);
    EXPECT_EQ(toDateTime(t), QDateTime(QDate(2024, 3, 5), QTime(8, 7, 9)));

    // An empty text is no error for the parser: it gives a year of 0, and only the conversion to a
    // date and time turns out invalid.
    const sys_time empty = parseServerTime(QString());
    EXPECT_EQ(empty.year, 0);
    EXPECT_FALSE(toDateTime(empty).isValid());
    // The parser does not check the calendar; 30 February is caught by toDateTime().
    EXPECT_FALSE(toDateTime(parseServerTime(QStringLiteral("2024-02-30 08:07:09"))).isValid());
}

TEST(StatusBar, PartsAndTexts)
{
    // The numbers are the right edges of the three parts, not their widths: 600, 800 and 1000 mean
    // widths of 600, 200 and 200.
    EXPECT_EQ(statusPartEdges(1000), (std::array<int, 3>{600, 800, 1000}));
    // Wider texts widen their parts, each to at most a third of the bar.
    EXPECT_EQ(statusPartEdges(1200, 320, 150), (std::array<int, 3>{680, 1000, 1200}));
    EXPECT_EQ(statusPartEdges(1200, 900, 900), (std::array<int, 3>{400, 800, 1200}));
    // The user part may take more than a third while the first part keeps its third.
    EXPECT_EQ(statusPartEdges(1366, 700, 180), (std::array<int, 3>{466, 1166, 1366}));
    // A third of 1366 is 455 after rounding down. The last part keeps 200 and ends the user part
    // at 1166, so that part gets 711 of the 900 it asks for.
    EXPECT_EQ(statusPartEdges(1366, 900, 180), (std::array<int, 3>{455, 1166, 1366}));
    core::AppState s;
    EXPECT_EQ(userPartText(s), QStringLiteral("用户："));
    EXPECT_EQ(serverPartText(s), QStringLiteral("数据库："));
    s.cz_xm = QStringLiteral("系统管理员");
    s.odbc_name = QStringLiteral("db1");
    EXPECT_EQ(userPartText(s), QStringLiteral("用户：系统管理员"));
    EXPECT_EQ(serverPartText(s), QStringLiteral("数据库：db1"));
}

TEST(RowColours, CurrentRowThenStripes)
{
    core::app().reset();
    EXPECT_EQ(core::get_xzqj(), 16777215);
    // Red sits in the lowest byte and blue in the highest, so 16711680, which is 255 * 65536, is
    // the blue expected below, and 14474460 is 220 in all three bytes.
    EXPECT_EQ(core::get_xzbj(), 16711680);
    EXPECT_EQ(core::get_dhqj(), 0);
    EXPECT_EQ(core::get_dhbj(), 16777215);
    EXPECT_EQ(core::get_shqj(), 0);
    EXPECT_EQ(core::get_shbj(), 14474460);

    const QColor white(255, 255, 255), blue(0, 0, 255), black(0, 0, 0), grey(220, 220, 220);
    struct Case {
        int row, current;
        QColor text, background;
    };
    // Rows count from 1, and a current row of 0 means that none is current, which leaves white for
    // odd rows and grey for even ones. Row 2 as the current row turns blue in spite of its stripe.
    const Case cases[] = {
        {1, 0, black, white}, {2, 0, black, grey}, {3, 0, black, white},
        {1, 1, white, blue},  {2, 2, white, blue}, {3, 2, black, white},
    };
    for (const auto &c : cases) {
        const auto colour = core::standardRowColour(c.row, c.current);
        EXPECT_EQ(colour.text, c.text) << c.row << "/" << c.current;
        EXPECT_EQ(colour.background, c.background) << c.row << "/" << c.current;
    }
    EXPECT_EQ(core::stripeRowColour(2).background, grey) << "the stripes alone ignore the current row";
}

TEST(RowColours, GridExpressionsCallTheFunctions)
{
    core::app().reset();
    // The expressions below call these functions by name, so they are registered before anything
    // is compiled.
    core::registerRowColourFunctions();
    struct Rows : dw::Context {
        dw::Value value(int, int) const override { return {}; }
        // Counted from 1 like getrow(), with which the expressions compare it, while evaluate()
        // takes its row from 0.
        qint64 currentRow() const override { return 2; }
    } rows;
    const dw::NameList names;
    const auto back = dw::Expression::compile(
        QStringLiteral("if(currentrow()=getrow(),get_xzbj(),if(mod(getrow(),2)=1, get_dhbj() , get_shbj()))"), names);
    const auto text = dw::Expression::compile(
        QStringLiteral("if(currentrow()=getrow(),get_xzqj(),if(mod(getrow(),2)=1, get_dhqj() , get_shqj()))"), names);
    ASSERT_TRUE(back.isValid()) << back.error().toStdString();
    ASSERT_TRUE(text.isValid()) << text.error().toStdString();
    // Rows are handed over 0-based: getrow() is 1, 2, 3; row 2 is current.
    EXPECT_EQ(back.evaluate(rows, 0).toInteger(), 16777215);
    EXPECT_EQ(back.evaluate(rows, 1).toInteger(), 16711680);
    EXPECT_EQ(back.evaluate(rows, 2).toInteger(), 16777215);
    EXPECT_EQ(text.evaluate(rows, 1).toInteger(), 16777215);
    EXPECT_EQ(text.evaluate(rows, 0).toInteger(), 0);
    const auto stripe = dw::Expression::compile(QStringLiteral("if(mod(getrow(),2)=1, get_dhbj() , get_shbj())"), names);
    // Index 3 is getrow() 4; mod(4,2) is 0, so the colour of the even rows is taken.
    EXPECT_EQ(stripe.evaluate(rows, 3).toInteger(), 14474460);
}

class FrameStartTest : public testsupport::DbTest {
protected:
    // The mark is passed as a QVariant so that an empty one can be stored as NULL, which the
    // finance test uses for code 03.
    void addUser(const char *dm, const QVariant &cw)
    {
        db().exec(QStringLiteral("INSERT INTO t_xskq_gly (dm, mc, zt, cw) VALUES (?, '某科', '1', ?)"),
                  {QString::fromLatin1(dm), cw});
        db().commit();
    }
    testsupport::ScratchSettings m_store;
};

TEST_P(FrameStartTest, ClockFollowsTheServer)
{
    ASSERT_TRUE(syncClockToServer(sqlca()));
    const QDateTime server =
        QDateTime::fromString(sqlca().serverTimeText(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(server.isValid());
    // Server time is read a second time after the clock was set, so up to 2 seconds are allowed
    // for the time in between and for the cut to whole seconds.
    EXPECT_LE(std::abs(platform::AppClock::now().secsTo(server)), 2);
}

TEST_P(FrameStartTest, FinanceRightTable)
{
    addUser("01", QStringLiteral("1"));
    addUser("02", QStringLiteral("0"));
    addUser("03", QVariant());
    addUser("00", QStringLiteral("1"));
    struct Case {
        int type;
        const char *code;
        int cw;
        RoleMenu menu;
    };
    // A NULL mark and a missing row both count as no right. The last row uses code 01, whose mark
    // is 1, and still expects 0 because type 2 is not looked up.
    const Case cases[] = {
        {1, "01", 1, RoleMenu::Finance},   {1, "02", 0, RoleMenu::Authority},
        {1, "03", 0, RoleMenu::Authority}, {1, "09", 0, RoleMenu::Authority}, // no row
        {1, "00", 1, RoleMenu::Administrator}, {2, "01", 0, RoleMenu::Unit}, // type 2 reads nothing
    };
    for (const auto &c : cases) {
        core::AppState s;
        s.yh_lx = c.type;
        s.cz_bh = QString::fromLatin1(c.code);
        // True means that the reading did not fail; a user without a row is no failure.
        EXPECT_TRUE(readFinanceRight(sqlca(), s));
        EXPECT_EQ(s.yh_lx_cw, c.cw) << c.type << " " << c.code;
        EXPECT_EQ(core::roleMenu(s), c.menu) << c.type << " " << c.code;
    }

    db().exec(QStringLiteral("DROP TABLE t_xskq_gly"));
    db().commit();
    core::AppState s;
    s.yh_lx = 1;
    s.cz_bh = QStringLiteral("01");
    // On a failed query the right stays 0, so code 01, which had the finance menu above, falls
    // back to the authority menu.
    EXPECT_FALSE(readFinanceRight(sqlca(), s));
    EXPECT_EQ(s.yh_lx_cw, 0);
    EXPECT_EQ(core::roleMenu(s), RoleMenu::Authority);
}

RUVO_DB_TEST_SUITE(FrameStartTest);
