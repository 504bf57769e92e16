// The status bar: parts, texts and styles, icons, hit test, refresh, menu help.
#include "core/controls/u_statusbar.h"
#include "core/services/n_cst_tmgsingle.h"
#include "core/services/n_tmg.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace core;

namespace {

// Exercises u_statusbar as the status bar of a real QMainWindow, since the parent window and its
// menu bar take part in what the bar shows. Each test drives the bar directly through its of_ and
// ue_ calls and reads the result back, or watches its signals. The timer test and the end of the
// menu test use bars without a window instead. Frame hands the bar to the window, which then owns
// it, and fixes it at 800 by 24, the size the hit-test coordinates and part edges rely on.
struct Frame {
    QMainWindow window;
    u_statusbar *bar = new u_statusbar;
    Frame()
    {
        window.setStatusBar(bar);
        window.resize(800, 600);
        window.show();
        bar->resize(800, 24);
    }
};

} // namespace

TEST(StatusBar, PartsTextsAndIcons)
{
    Frame f;
    u_statusbar &b = *f.bar;
    EXPECT_EQ(b.iw_parent, &f.window);
    QList<qint32> edges;
    EXPECT_EQ(b.of_getparts(edges), 1); // one part to the right end at first
    EXPECT_FALSE(b.of_setparts({}));
    ASSERT_TRUE(b.of_setparts({400, 600, -1}));
    EXPECT_EQ(b.of_getparts(edges), 3);
    // The last edge reads back as the -1 that was set, not as a pixel position.
    EXPECT_EQ(edges, (QList<qint32>{400, 600, -1}));

    EXPECT_TRUE(b.of_settext(2, u_statusbar::sbt_popout, QStringLiteral("数据库：ruvo")));
    EXPECT_EQ(b.of_getstyle(2), 512);
    // The overload without a style leaves the part at style 0.
    EXPECT_TRUE(b.of_settext(1, QStringLiteral("用户：张三")));
    EXPECT_EQ(b.of_getstyle(1), 0);
    EXPECT_EQ(b.of_gettext(1), QStringLiteral("用户：张三"));
    EXPECT_TRUE(b.of_settext(0, u_statusbar::sbt_noborders, QStringLiteral("abc")));
    EXPECT_EQ(b.of_gettextlength(0), 3);
    EXPECT_FALSE(b.of_settext(7, QStringLiteral("x")));
    const QString longText(300, QLatin1Char('y'));
    b.of_settext(0, longText);
    EXPECT_EQ(b.of_gettext(0), longText); // read whole, never cut into a buffer

    EXPECT_EQ(u_statusbar::of_loadicon(QStringLiteral("tx\\nosuch.ico")), 0u);
    const quint32 icon = u_statusbar::of_loadicon(QStringLiteral("tx\\zy.ico"));
    // An assertion rather than an expectation, because the steps below need a usable icon number;
    // 0 is the answer for a file that cannot be loaded.
    ASSERT_GT(icon, 0u);
    EXPECT_TRUE(b.of_seticon(1, qint32(icon)));
    EXPECT_EQ(b.of_geticon(1), qint32(icon));
    EXPECT_FALSE(u_statusbar::iconOf(qint32(icon)).isNull());
    EXPECT_TRUE(b.of_seticon(1, 0));
    EXPECT_EQ(b.of_geticon(1), 0);

    // The setter returns the colour it replaces, so the second call hands back the 255 set by the
    // first.
    EXPECT_EQ(b.of_setbackgroundcolor(255), u_statusbar::clr_default);
    EXPECT_EQ(b.of_setbackgroundcolor(u_statusbar::clr_default), 255u);
    EXPECT_EQ(b.of_setrefreshinterval(std::nullopt), -1);
    EXPECT_EQ(b.of_setrefreshinterval(2.5), 1);
    EXPECT_EQ(b.of_getrefreshinterval(), std::optional<double>(2.5));
    // Asked again now that 2.5 is stored: the empty value is refused with -1 and the stored
    // interval survives.
    EXPECT_EQ(b.of_setrefreshinterval(std::nullopt), -1);
    EXPECT_EQ(b.of_getrefreshinterval(), std::optional<double>(2.5));

    // At most 128 right edges are read back.
    QList<qint32> many;
    for (int i = 1; i <= 200; ++i)
        many << i * 3;
    ASSERT_TRUE(b.of_setparts(many));
    EXPECT_EQ(b.of_getparts(edges), 128);
}

TEST(StatusBar, HitTestAndDoubleClick)
{
    Frame f;
    u_statusbar &b = *f.bar;
    // No -1 at the end, so the parts stop at 700 and the strip from 700 to 800 belongs to none of
    // them.
    b.of_setparts({400, 600, 700});
    QSignalSpy clicked(&b, &u_statusbar::partDoubleClicked);
    // Values no part would give, so the checks below show that of_getrect wrote them.
    qint32 top = -9, left = -9, right = -9, bottom = -9;
    EXPECT_TRUE(b.of_getrect(1, top, left, right, bottom));
    EXPECT_LE(left, 402);
    EXPECT_EQ(right, 600);
    EXPECT_FALSE(b.of_getrect(5, top, left, right, bottom));
    EXPECT_EQ(right, 600); // unchanged on failure

    EXPECT_EQ(b.of_getpart(10, 10), 0);
    EXPECT_EQ(b.of_getpart(400, 10), 0); // the shared edge belongs to the lower part
    EXPECT_EQ(b.of_getpart(500, 10), 1);
    EXPECT_EQ(b.of_getpart(750, 10), -1);
    // x 750 lies past the last edge, so no signal goes out; x 650 falls between 600 and 700 and
    // reports part 2.
    b.doubleclicked(0, 750, 10);
    EXPECT_EQ(clicked.count(), 0);
    b.doubleclicked(0, 650, 10);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 2);
    qint32 h = -1, v = -1, s = -1;
    EXPECT_TRUE(b.of_getborders(h, v, s));
}

TEST(StatusBar, RefreshFillsEveryPartInOrder)
{
    Frame f;
    u_statusbar &b = *f.bar;
    QList<int> order;
    int sized = 0;
    // The parts are laid out only in this handler, so ue_refresh has to emit sized before it walks
    // them. At width 800 the edges become 400, 600 and 800, which gives parts 0, 1 and 2; the bar
    // starts with a single part.
    QObject::connect(&b, &u_statusbar::sized, [&](int w, int) {
        ++sized;
        b.of_setparts({w - 400, w - 200, w});
    });
    QObject::connect(&b, &u_statusbar::refreshPart, [&](int part) { order << part; });
    b.ue_refresh();
    EXPECT_GE(sized, 1);
    EXPECT_EQ(order, (QList<int>{0, 1, 2}));
}

TEST(StatusBar, MenuHelp)
{
    Frame f;
    u_statusbar &b = *f.bar;
    QMenu *system = f.window.menuBar()->addMenu(QStringLiteral("系统(&S)"));
    QAction *clear = system->addAction(QStringLiteral("清除数据库"));
    clear->setStatusTip(QStringLiteral("删除数据库中的指定数据"));
    QMenu *reports = f.window.menuBar()->addMenu(QStringLiteral("报表"));
    // Same text as the first item but another tip, so a lookup by text alone would show the wrong
    // help for it.
    QAction *twin = reports->addAction(QStringLiteral("清除数据库"));
    twin->setStatusTip(QStringLiteral("另一项"));
    QMenu foreign;
    QAction *stranger = foreign.addAction(QStringLiteral("清除数据库"));
    QAction *unknown = foreign.addAction(QStringLiteral("没有这一项"));
    b.of_settext(0, QStringLiteral("原文"));

    EXPECT_EQ(b.ue_menuselect(clear, 0, system), 0);
    EXPECT_EQ(b.of_gettext(0), QStringLiteral("删除数据库中的指定数据"));
    EXPECT_EQ(b.of_getstyle(0), u_statusbar::sbt_noborders);
    // Each item of the window's menu shows its own help.
    b.ue_menuselect(twin, 0, reports);
    EXPECT_EQ(b.of_gettext(0), QStringLiteral("另一项"));
    // An item from elsewhere is found by its text, the first depth first.
    b.ue_menuselect(stranger, 0, &foreign);
    // Both window items match this text; the one in the menu added first wins, replacing the
    // twin's help left by the previous step.
    EXPECT_EQ(b.of_gettext(0), QStringLiteral("删除数据库中的指定数据"));
    // No item of that text: unchanged.
    b.ue_menuselect(unknown, 0, &foreign);
    EXPECT_EQ(b.of_gettext(0), QStringLiteral("删除数据库中的指定数据"));

    // The menu closed, and the system menu: the idle text without border.
    b.ue_menuselect(nullptr, 0, nullptr);
    EXPECT_EQ(b.of_gettext(0), QString());
    b.is_idletext = QStringLiteral("空闲");
    // The item passed has a tip of its own, yet with this flag the idle text is shown instead.
    b.ue_menuselect(clear, 8192, system);
    EXPECT_EQ(b.of_gettext(0), QStringLiteral("空闲"));
    EXPECT_EQ(b.of_getstyle(0), u_statusbar::sbt_noborders);

    // A bar outside any window with a menu changes nothing.
    u_statusbar loose;
    loose.constructor();
    loose.of_settext(0, QStringLiteral("保持"));
    loose.ue_menuselect(clear, 0, system);
    EXPECT_EQ(loose.of_gettext(0), QStringLiteral("保持"));
}

TEST(StatusBar, TimerOnlyWhenAsked)
{
    u_statusbar off;
    off.constructor();
    EXPECT_TRUE(off.inv_timer.isNull());

    u_statusbar on;
    // Must be set before constructor(), which decides there whether to create inv_timer; the bar
    // above, left at the default, gets none.
    on.ib_usetimer = true;
    on.constructor();
    ASSERT_FALSE(on.inv_timer.isNull());
    ASSERT_FALSE(on.inv_timer->inv_single.isNull());
    EXPECT_TRUE(on.inv_timer->inv_single->of_isregistered(&on, QStringLiteral("ue_timer")));
    EXPECT_EQ(on.inv_timer->inv_single->of_getinterval(), std::optional<float>(1.0f));
    QSignalSpy ticks(&on, &u_statusbar::timerTicked);
    // Fired by hand, so the tick is checked without waiting for the interval or running an event
    // loop.
    on.inv_timer->timer();
    EXPECT_EQ(ticks.count(), 1);
}
