// The menu builder the frame calls when it opens.
#include "FrameFixture.h"

#include "menus/FrameMenu.h"
#include "menus/FrameSetup.h"

#include <QMenuBar>
#include <QToolBar>

using namespace menus;
using menustest::FrameTest;

TEST_F(FrameTest, FrameBuilderBuildsTheRoleMenuAroundTheSheetArea)
{
    registry().setMdiArea(nullptr);
    buildFrameMenu(frame, Role::Unit);
    EXPECT_EQ(registry().mdiArea(), area);
    const QList<QAction *> entries = frame.menuBar()->actions();
    ASSERT_EQ(entries.size(), 7);
    EXPECT_EQ(entries.first()->text(), QStringLiteral("系统管理(&S)"));
    auto *menu = frame.findChild<FrameMenu *>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->name(), QStringLiteral("m_ruvo_kd"));

    // A unit user's sheet titled 监考员抽签结果 carries the empty menu; the others the role menu.
    openSheet(QStringLiteral("w_ksjh"), QStringLiteral("管理考试任务"));
    EXPECT_FALSE(menu->isEmpty());
    openSheet(QStringLiteral("w_jky_cq_xs"), QStringLiteral("监考员抽签结果"));
    EXPECT_TRUE(menu->isEmpty());
    area->activeSubWindow()->close();
    EXPECT_FALSE(menu->isEmpty());
}

TEST(EmptyMenuRuleTest, ThreeTitlesAndAnUntitledWindow)
{
    const struct {
        QString title;
        bool empty;
    } cases[] = {
        {QStringLiteral("监考员抽签结果"), true},  {QStringLiteral("设置各项税费代扣标准"), true},
        {QStringLiteral("清除数据库"), true},      {QString(), true},
        {QStringLiteral("监考员抽签定考场"), false}, {QStringLiteral("备份数据库"), false},
    };
    for (const auto &c : cases) {
        QWidget sheet;
        sheet.setWindowTitle(c.title);
        EXPECT_EQ(takesEmptyMenu(&sheet), c.empty) << qPrintable(c.title);
    }
    EXPECT_FALSE(takesEmptyMenu(nullptr));
}
