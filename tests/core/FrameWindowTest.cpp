// The main frame window: role menus, status bar, sheets.
#include "tests/support/ScreenFit.h"
#include "core/controls/u_statusbar.h"
#include "core/frame/FrameStart.h"
#include "core/frame/w_main.h"
#include "platform/MessageService.h"
#include "tests/core/LoginFixtures.h"
#include "tests/support/TestDb.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <gtest/gtest.h>

using namespace core::frame;
using core::RoleMenu;

// Opens the main frame window on a scratch database and checks which role menu it picks, what its
// status bar shows and how it closes. A test fills the shared application state with logIn, builds
// a w_main and calls openEvent; the role menu, the finance flag and the status bar texts are then
// read back from the frame and from core::app(). The login must be in place before openEvent,
// because the role depends on the user's type, code and cw column. SetUp seeds the user rows, and
// m_messages records the message boxes that a failed read produces.
class FrameWindowTest : public testsupport::DbTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the inserts below already go through db().
        DbTest::SetUp();
        db().exec(QStringLiteral("INSERT INTO t_xskq_gly (dm, mc, zt, cw) VALUES ('00', '系统管理员', '1', '1')"));
        db().exec(QStringLiteral("INSERT INTO t_xskq_gly (dm, mc, zt, cw) VALUES ('01', '财务科', '1', '1')"));
        // This row has cw '0' where the two above have '1'. The role test therefore expects
        // Authority and yh_lx_cw 0 for code 02, but Finance and 1 for code 01.
        db().exec(QStringLiteral("INSERT INTO t_xskq_gly (dm, mc, zt, cw) VALUES ('02', '考务科', '1', '0')"));
        db().commit();
    }
    void TearDown() override
    {
        // The menu builder is registered through a free function and outlives the test.
        // RegisteredMenuBuilderGetsTheRole leaves one that holds a reference to a local vector, so
        // it must be dropped before another frame opens.
        setMenuBuilder({});
        DbTest::TearDown();
    }
    // Puts the values of a finished login straight into the shared state, without asking the
    // database whether the user exists. Type 1 goes with the codes of t_xskq_gly, type 2 with a
    // unit code.
    void logIn(int type, const char *code, const char *name)
    {
        core::app().yh_lx = type;
        core::app().cz_bh = QString::fromUtf8(code);
        core::app().cz_xm = QString::fromUtf8(name);
        core::app().odbc_name = QStringLiteral("db-server");
    }
    // Gives an empty string when the menu bar has no entries, so a missing menu fails a comparison
    // instead of crashing the test.
    QString menuTitle(const w_main &frame) const
    {
        const auto actions = frame.menuBar()->actions();
        return actions.isEmpty() ? QString() : actions.first()->text();
    }
    testsupport::ScratchSettings m_store;
    platform::ScriptedMessages m_messages;
};

TEST_P(FrameWindowTest, RoleMenusChosenByTheFrame)
{
    struct Case {
        int type;
        const char *code, *name;
        RoleMenu menu;
        int cw;
    };
    const Case cases[] = {
        {1, "00", "系统管理员", RoleMenu::Administrator, 1},
        {1, "01", "财务科", RoleMenu::Finance, 1},
        {1, "02", "考务科", RoleMenu::Authority, 0},
        {2, "430100001", "第一中学", RoleMenu::Unit, 0},
    };
    for (const auto &c : cases) {
        // The state is shared by all rows. Without the reset, the yh_lx_cw of 1 from the finance
        // row could still stand when the next row expects 0.
        core::app().reset();
        logIn(c.type, c.code, c.name);
        w_main frame;
        frame.openEvent();
        EXPECT_EQ(frame.roleMenu(), c.menu) << c.code;
        EXPECT_EQ(menuTitle(frame), core::roleMenuName(c.menu)) << "the stand-in names the role's menu";
        EXPECT_EQ(core::app().yh_lx_cw, c.cw) << c.code;
        EXPECT_EQ(frame.windowTitle(), QStringLiteral("星衡 V3.22"));
    }
    EXPECT_TRUE(m_messages.shown().empty());
}

TEST_P(FrameWindowTest, RegisteredMenuBuilderGetsTheRole)
{
    std::vector<RoleMenu> built;
    setMenuBuilder([&built](QMainWindow &frame, RoleMenu role) {
        built.push_back(role);
        // Clearing first makes sure that the first entry read by menuTitle is the one added next.
        frame.menuBar()->clear();
        frame.menuBar()->addMenu(QStringLiteral("窗口(&W)"));
    });
    logIn(2, "430100001", "第一中学");
    w_main frame;
    frame.openEvent();
    // One element means that the builder ran once, with the role already worked out from user type
    // 2.
    EXPECT_EQ(built, std::vector<RoleMenu>{RoleMenu::Unit});
    EXPECT_EQ(menuTitle(frame), QStringLiteral("窗口(&W)"));
}

TEST_P(FrameWindowTest, FailedFinanceReadStillGivesTheRoleMenu)
{
    // Without the table the cw value cannot be read. Code 01, which gets Finance in the role test,
    // then falls back to Authority with flag 0, so a failed read does not hand out the finance
    // menu.
    db().exec(QStringLiteral("DROP TABLE t_xskq_gly"));
    db().commit();
    logIn(1, "01", "财务科");
    w_main frame;
    frame.openEvent();
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last()->title, QStringLiteral("数据库错误"));
    EXPECT_EQ(frame.roleMenu(), RoleMenu::Authority);
    EXPECT_EQ(core::app().yh_lx_cw, 0);
}

TEST_P(FrameWindowTest, StatusBarTexts)
{
    logIn(1, "00", "系统管理员");
    w_main frame;
    frame.resize(1200, 700);
    frame.show();
    frame.openEvent();
    auto &bar = *frame.uo_statusbar;
    EXPECT_EQ(bar.of_gettext(0), idleText());
    EXPECT_EQ(bar.of_gettext(1), QStringLiteral("用户：系统管理员"));
    EXPECT_EQ(bar.of_gettext(2), QStringLiteral("数据库：db-server"));
    // Icons are not stored in part order: part 1 uses entry 0 of il_hicons, while part 0 uses
    // entry 2 further down.
    EXPECT_EQ(bar.of_geticon(1), bar.il_hicons.value(0));
    EXPECT_EQ(bar.il_hicons.size(), 3);

    // The parts are given as right edges, not widths: 1000 pixels split into 600 for part 0 and
    // 200 each for the user and the database.
    frame.layOutStatusBar(1000);
    QList<qint32> edges;
    ASSERT_EQ(bar.of_getparts(edges), 3);
    EXPECT_EQ(edges, (QList<qint32>{600, 800, 1000}));

    // A menu that closes puts the credit text into part 0, without borders;
    // the next refresh writes it back as a normal part.
    bar.ue_menuselect(nullptr, 0, nullptr);
    EXPECT_EQ(bar.of_gettext(0), creditText());
    EXPECT_EQ(bar.of_getstyle(0), core::u_statusbar::sbt_noborders);
    bar.ue_refresh();
    EXPECT_EQ(bar.of_getstyle(0), 0);
    EXPECT_EQ(bar.of_gettext(0), creditText());

    // An empty part 0 gets the credit text and its icon.
    bar.of_settext(0, 0, QString());
    bar.ue_refresh();
    EXPECT_EQ(bar.of_gettext(0), creditText());
    // Without a handle above 0 there is no icon to compare, so the check is skipped.
    if (bar.il_hicons.value(2) > 0)
        EXPECT_EQ(bar.of_geticon(0), bar.il_hicons.value(2));

    // The state changes after the frame has opened, which shows that ue_refresh reads it again.
    // The labels stay, with nothing after the colon.
    core::app().cz_xm.clear();
    core::app().odbc_name.clear();
    bar.ue_refresh();
    EXPECT_EQ(bar.of_gettext(1), QStringLiteral("用户："));
    EXPECT_EQ(bar.of_gettext(2), QStringLiteral("数据库："));
}

TEST_P(FrameWindowTest, StatusBarShowsALongUnitNameWhole)
{
    // A site user's name is the unit's name, often long, up to the 50
    // characters of the unit register; the user part holds it with its icon,
    // where a short name keeps the usual 200 pixels.
    for (const char *name : {"湖南师范大学附属中学博才实验中学",
                             "湖南省长沙市开福区湖南师范大学附属中学博才实验中学𠮷洪山校区初中部暨国际部教育教学研究中心办公室二三"}) {
        SCOPED_TRACE(name);
        logIn(2, "430102002", name);
        w_main frame;
        frame.resize(1366, 760);
        frame.show();
        frame.openEvent();
        // Lets pending resize and layout events run, so that the widths measured below are those
        // of the shown window.
        QCoreApplication::processEvents();
        auto &bar = *frame.uo_statusbar;
        ASSERT_EQ(bar.of_gettext(1), QStringLiteral("用户：") + QString::fromUtf8(name));
        qint32 top = 0, left = 0, right = 0, bottom = 0;
        // The check below takes 6 + 16 + 3 = 25 pixels off the part's width, so a text of 300
        // pixels needs a part of at least 325.
        ASSERT_TRUE(bar.of_getrect(1, top, left, right, bottom));
        // The part's frame, its icon with the gap after it, then the text.
        EXPECT_GE(right - left - 6 - 16 - 3, bar.fontMetrics().horizontalAdvance(bar.of_gettext(1)));
        QList<qint32> edges;
        ASSERT_EQ(bar.of_getparts(edges), 3);
        // The last edge must meet the width of the bar, so a wide user part takes its room from
        // the other parts and does not push the database part out of view.
        EXPECT_EQ(edges.value(2), bar.width());
        EXPECT_GE(edges.value(0), bar.width() / 3); // part 0 keeps room for the menu help
        testsupport::SheetArea::savePicture(frame, QStringLiteral("w_main_status"));
    }
}

TEST_P(FrameWindowTest, ClockAndSheets)
{
    logIn(1, "00", "系统管理员");
    auto *frame = openMainFrame();
    EXPECT_EQ(w_main::instance(), frame);
    EXPECT_TRUE(frame->isVisible());
    const QDateTime server = QDateTime::fromString(sqlca().serverTimeText(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The two seconds allow for the time between both readings and for the server text, which has
    // no fractions of a second.
    EXPECT_LE(std::abs(platform::AppClock::now().secsTo(server)), 2);

    auto *sheet = new QWidget;
    sheet->setWindowTitle(QStringLiteral("某窗口"));
    frame->openSheet(sheet);
    EXPECT_EQ(frame->sheets(), QList<QWidget *>{sheet});
    frame->close();
    // The frame's deletion is deferred and no event loop runs here, so these events are sent by
    // hand; until then instance() could still return the closed frame.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w_main::instance(), nullptr) << "closing the frame closes its sheets and the frame";
}

// TEST_P only defines the tests; they run once the suite is instantiated with its parameters.
RUVO_DB_TEST_SUITE(FrameWindowTest);
