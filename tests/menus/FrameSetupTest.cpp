// The menu builder the frame calls when it opens.
#include "FrameFixture.h"

#include "core/AppState.h"
#include "core/base/SheetMenu.h"
#include "core/controls/u_statusbar.h"
#include "core/frame/w_main.h"
#include "menus/FrameMenu.h"
#include "menus/FrameSetup.h"

#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

using namespace menus;
using menustest::FrameTest;

// Exercises buildFrameMenu twice over: directly on the fixture's plain QMainWindow, and through
// core::frame::setMenuBuilder on a w_main. The remaining tests cover the toolbar's popup menu and
// the rule for the empty menu. core::changeMenu records a choice on a window, takesEmptyMenu reads
// it, and the menu shown follows the active sheet. The registry and core::app() outlive a frame,
// so the test that runs without the fixture has to set and clear them itself.
TEST_F(FrameTest, FrameBuilderBuildsTheRoleMenuAroundTheSheetArea)
{
    // SetUp has already registered the area; clearing it means the check after the build can pass
    // only if buildFrameMenu registers it again.
    registry().setMdiArea(nullptr);
    buildFrameMenu(frame, Role::Unit);
    EXPECT_EQ(registry().mdiArea(), area);
    const QList<QAction *> entries = frame.menuBar()->actions();
    ASSERT_EQ(entries.size(), 7);
    EXPECT_EQ(entries.first()->text(), QStringLiteral("系统管理(&S)"));
    auto *menu = frame.findChild<FrameMenu *>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->name(), QStringLiteral("m_ruvo_kd"));

    // A sheet whose window chose the empty menu when it opened shows it while
    // active; the others show the role menu.
    QWidget *plans = openSheet(QStringLiteral("w_ksjh"), QStringLiteral("管理考试任务"));
    core::changeMenu(plans, core::SheetMenu::m_ruvo_kd);
    EXPECT_FALSE(menu->isEmpty());
    QWidget *results = openSheet(QStringLiteral("w_jky_cq_xs"), QStringLiteral("监考员抽签结果"));
    EXPECT_FALSE(menu->isEmpty()); // not chosen yet: its open event runs when it is first shown
    // The sheet is already active, so the menu has to react to the choice itself, not just to a
    // change of active sheet.
    core::changeMenu(results, core::SheetMenu::m_null);
    EXPECT_TRUE(menu->isEmpty());
    EXPECT_FALSE(menu->toolBar()->isVisibleTo(&frame));
    // Closing the active sheet leaves the first one, which chose the role menu, so menu and
    // toolbar must both come back.
    area->activeSubWindow()->close();
    EXPECT_FALSE(menu->isEmpty());
    EXPECT_TRUE(menu->toolBar()->isVisibleTo(&frame));
}

TEST_F(FrameTest, ToolbarTitleAndRightClickMenu)
{
    buildFrameMenu(frame, Role::Administrator);
    QToolBar *bar = frame.findChild<FrameMenu *>()->toolBar();
    EXPECT_EQ(bar->windowTitle(), core::app().sys_ts + QStringLiteral(" 工具栏"));
    auto *popup = bar->findChild<QMenu *>(QStringLiteral("toolbarPopup"));
    ASSERT_NE(popup, nullptr);
    QStringList texts;
    for (QAction *a : popup->actions())
        if (!a->isSeparator())
            texts << a->text();
    EXPECT_EQ(texts, QStringLiteral("左边,顶端,右边,底端,浮动,显示文本,显示提示").split(u','));

    // Positions here count separators, which the text list above leaves out: 浮动 is item 4, the
    // separator is item 5, and 显示文本 is therefore item 6.
    const auto item = [&](int i) { return popup->actions().value(i); };
    item(0)->trigger();
    EXPECT_EQ(frame.toolBarArea(bar), Qt::LeftToolBarArea);
    item(4)->trigger();
    EXPECT_TRUE(bar->isWindow());
    // Choosing an edge while the bar floats must dock it as well as pick the area.
    item(3)->trigger();
    EXPECT_FALSE(bar->isWindow());
    EXPECT_EQ(frame.toolBarArea(bar), Qt::BottomToolBarArea);
    item(6)->trigger(); // 显示文本 off
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    item(6)->trigger();
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
}

TEST(EmptyMenuRuleTest, OnlyAWindowThatChoseTheEmptyMenu)
{
    QWidget chosen;
    core::changeMenu(&chosen, core::SheetMenu::m_null);
    EXPECT_TRUE(takesEmptyMenu(&chosen));
    QWidget role;
    core::changeMenu(&role, core::SheetMenu::m_ruvo_cw);
    EXPECT_FALSE(takesEmptyMenu(&role));
    QWidget plain; // a window that chose no menu shows the frame's
    EXPECT_FALSE(takesEmptyMenu(&plain));
    // Null is a valid argument and counts as not taking the empty menu.
    EXPECT_FALSE(takesEmptyMenu(nullptr));
}

TEST(FrameIntegrationTest, TheFrameBuildsTheRoleMenuAndItsStatusBarShowsTheHelpLines)
{
    core::app().reset();
    // The operator has to be in place before applyRoleMenu, which is expected to give the
    // m_ruvo_kd menu for these values.
    core::app().yh_lx = 2;
    core::app().cz_bh = QStringLiteral("123456789");
    core::frame::setMenuBuilder(menus::buildFrameMenu);
    {
        core::frame::w_main frame;
        frame.show();
        frame.applyRoleMenu();
        auto *menu = frame.findChild<FrameMenu *>();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->name(), QStringLiteral("m_ruvo_kd"));
        EXPECT_EQ(core::WindowRegistry::instance().mdiArea(), frame.mdi_1);

        QAction *printer = menu->action(QStringLiteral("m_设置打印机"));
        QMenu *system = menu->action(QStringLiteral("m_系统管理"))->menu();
        system->setActiveAction(printer);
        EXPECT_EQ(frame.uo_statusbar->of_gettext(0), QStringLiteral("选择打印机及纸张等属性"));
        // The menu was never popped up, so hiding it would signal nothing; the signal is sent by
        // hand to bring the idle text back.
        emit system->aboutToHide();
        EXPECT_EQ(frame.uo_statusbar->of_gettext(0), frame.uo_statusbar->is_idletext);
    }
    // The builder and the registered area would outlast the frame destroyed at the end of the
    // block, so both are cleared for later tests.
    core::frame::setMenuBuilder({});
    core::WindowRegistry::instance().setMdiArea(nullptr);
    core::app().reset();
}
