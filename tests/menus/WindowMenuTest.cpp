// The window menu: arranging the sheets, closing them all, the list of open sheets.
#include "FrameFixture.h"

#include "menus/FrameMenu.h"
#include "menus/SheetArrangement.h"

#include <QApplication>
#include <QMenu>

using namespace menus;
using menustest::FrameTest;
using menustest::TestSheet;

namespace {

// Names the event type and passes no receiver, so every pending deleteLater runs here and now.
// Closed sheets would otherwise linger, because the tests don't return to an event loop between
// closing and checking.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Relies on QMdiArea wrapping each added widget in a QMdiSubWindow that becomes its parent. The
// result is null when the parent is something else, and window itself must not be null.
QMdiSubWindow *sheetOf(QWidget *window)
{
    return qobject_cast<QMdiSubWindow *>(window->parentWidget());
}

} // namespace

// Three sheets opened from back to front, of which only the middle one has unsaved changes. A
// close-all therefore has one reason to ask, with clean sheets both below and above it.
class CloseAllTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        menu = buildMenu(Role::Authority, &frame, area);
        back = openSheet(QStringLiteral("w_back"), QStringLiteral("后"));
        middle = openSheet(QStringLiteral("w_middle"), QStringLiteral("中"));
        front = openSheet(QStringLiteral("w_front"), QStringLiteral("前"));
        middle->modified = true;
    }

    FrameMenu *menu = nullptr;
    TestSheet *back = nullptr;
    TestSheet *middle = nullptr;
    TestSheet *front = nullptr;
};

TEST_F(CloseAllTest, AnsweringNoKeepsOnlyTheUnsavedSheet)
{
    // The answer is scripted before the trigger, because the question comes up while the action is
    // still running.
    platform::ScriptedMessages messages;
    messages.answerNo();
    menu->action(QStringLiteral("m_关闭全部"))->trigger();
    flushDeletes();
    EXPECT_EQ(openTitles(), QStringList{QStringLiteral("中")});
    // An assertion rather than an expectation, since the next lines dereference the last message.
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last()->text, menustest::unsavedQuestion);
    EXPECT_EQ(messages.last()->buttons, platform::Buttons::YesNo);
}

TEST_F(CloseAllTest, AnsweringYesClosesEverySheetAndAsksOnce)
{
    platform::ScriptedMessages messages;
    messages.answerYes();
    menu->action(QStringLiteral("m_关闭全部"))->trigger();
    flushDeletes();
    EXPECT_TRUE(openTitles().isEmpty());
    EXPECT_EQ(messages.shown().size(), 1u);
    EXPECT_TRUE(frame.isVisible()); // the frame itself stays
}

TEST_F(CloseAllTest, ClosesFromTheTopSheetToTheBack)
{
    QStringList order;
    for (TestSheet *sheet : {back, middle, front}) {
        // With nothing modified no sheet has cause to ask, so this test scripts no answers.
        sheet->modified = false;
        // The title is copied into the lambda because destroyed comes from the QObject destructor,
        // when the widget part that held the title is already gone.
        QObject::connect(sheet, &QObject::destroyed, [&order, title = sheet->windowTitle()] { order << title; });
    }
    // Opening leaves the stack, bottom to top, as 后, 中, 前. Activating 后 makes it 中, 前, 后, so
    // closing from the top gives 后, 前, 中. That differs from both the opening order and its
    // reverse, so neither could pass by accident.
    area->setActiveSubWindow(sheetOf(back)); // the back sheet comes to the top
    closeAllSheets(area);
    flushDeletes();
    EXPECT_EQ(order, (QStringList{QStringLiteral("后"), QStringLiteral("前"), QStringLiteral("中")}));
}

// With no sheets open, each action must cope with an empty list: no question, no division by a
// count of zero, and the frame stays open.
TEST_F(FrameTest, CloseAllAndArrangementsWithoutSheetsDoNothing)
{
    FrameMenu *menu = buildMenu(Role::Unit, &frame, area);
    platform::ScriptedMessages messages;
    for (const char16_t *name : {u"m_水平排列", u"m_垂直排列", u"m_层叠排列", u"m_关闭全部"})
        menu->action(QString::fromUtf16(name))->trigger();
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_TRUE(frame.isVisible());
}

class ArrangeTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        menu = buildMenu(Role::Administrator, &frame, area);
        for (const char *name : {"w_a", "w_b", "w_c"})
            sheets << sheetOf(openSheet(QString::fromLatin1(name), QString::fromLatin1(name)));
        // Taken once the sheets are open; the arrangement tests measure every sheet against this
        // rectangle.
        viewport = area->viewport()->rect();
    }

    FrameMenu *menu = nullptr;
    QList<QMdiSubWindow *> sheets; // in the order opened; the last one is on top
    QRect viewport;
};

TEST_F(ArrangeTest, SideBySideFillsTheAreaLeftToRightTopSheetFirst)
{
    menu->action(QStringLiteral("m_水平排列"))->trigger();
    const QList<QMdiSubWindow *> leftToRight{sheets[2], sheets[1], sheets[0]};
    int left = viewport.left();
    for (QMdiSubWindow *sheet : leftToRight) {
        const QRect g = sheet->geometry();
        EXPECT_EQ(g.left(), left);
        EXPECT_EQ(g.top(), viewport.top());
        EXPECT_EQ(g.height(), viewport.height());
        // The width need not divide by three, so one pixel either way is allowed. A viewport 800
        // wide gives 266 here, and shares of 266 and 267 both pass.
        EXPECT_NEAR(g.width(), viewport.width() / 3, 1);
        // QRect::right() is left + width - 1, so the neighbour starts one further on: left 0 and
        // width 266 give right 265 and the next left 266.
        left = g.right() + 1;
    }
    EXPECT_EQ(left, viewport.right() + 1);
}

TEST_F(ArrangeTest, StackedFillsTheAreaTopToBottom)
{
    menu->action(QStringLiteral("m_垂直排列"))->trigger();
    const QList<QMdiSubWindow *> topToBottom{sheets[2], sheets[1], sheets[0]};
    int top = viewport.top();
    for (QMdiSubWindow *sheet : topToBottom) {
        const QRect g = sheet->geometry();
        EXPECT_EQ(g.top(), top);
        EXPECT_EQ(g.left(), viewport.left());
        EXPECT_EQ(g.width(), viewport.width());
        top = g.bottom() + 1;
    }
    // The heights aren't checked one by one. The running edge proves instead that the sheets meet
    // without gap or overlap and end exactly at the bottom.
    EXPECT_EQ(top, viewport.bottom() + 1);
}

TEST_F(ArrangeTest, CascadeOffsetsEachSheet)
{
    // Side by side first gives all sheets the same top, so the growing y below can only come from
    // the cascade.
    menu->action(QStringLiteral("m_水平排列"))->trigger();
    menu->action(QStringLiteral("m_层叠排列"))->trigger();
    QList<QPoint> corners;
    // StackingOrder lists the bottom sheet first, so each sheet nearer the top must lie further
    // right and further down, leaving the corners of those beneath visible.
    for (QMdiSubWindow *sheet : area->subWindowList(QMdiArea::StackingOrder))
        corners << sheet->geometry().topLeft();
    ASSERT_EQ(corners.size(), 3);
    for (int i = 1; i < corners.size(); ++i) {
        EXPECT_GT(corners[i].x(), corners[i - 1].x());
        EXPECT_GT(corners[i].y(), corners[i - 1].y());
    }
}

TEST_F(ArrangeTest, MinimisedAndMaximisedSheets)
{
    sheets[0]->showMinimized();
    // Recorded after minimising, to show that arranging leaves the minimised sheet where it is.
    // The maximised one is restored and takes a share, so the divisor is two, not three.
    const QRect minimised = sheets[0]->geometry();
    sheets[1]->showMaximized();
    menu->action(QStringLiteral("m_水平排列"))->trigger();
    EXPECT_TRUE(sheets[0]->isMinimized());
    EXPECT_EQ(sheets[0]->geometry(), minimised);
    EXPECT_FALSE(sheets[1]->isMaximized());
    // Two sheets share the width.
    EXPECT_NEAR(sheets[1]->width(), viewport.width() / 2, 1);
    EXPECT_NEAR(sheets[2]->width(), viewport.width() / 2, 1);
}

TEST_F(ArrangeTest, ActsOnTheFrameFromTheMenuOfAnySheet)
{
    // The frame's one menu acts on all sheets, whichever sheet is active.
    area->setActiveSubWindow(sheets[0]);
    menu->action(QStringLiteral("m_垂直排列"))->trigger();
    for (QMdiSubWindow *sheet : sheets)
        EXPECT_EQ(sheet->width(), viewport.width());
}

TEST_F(ArrangeTest, WindowMenuListsTheOpenSheetsAndActivatesTheChosenOne)
{
    QMenu *windowMenu = menu->action(QStringLiteral("m_窗口w"))->menu();
    ASSERT_NE(windowMenu, nullptr);
    // This sheet may not be used again: once the deletes are flushed, sheets[2] no longer points
    // to a live window.
    sheets[2]->close();
    flushDeletes();
    // The menu is never popped up here, so the signal that refreshes its sheet list is emitted by
    // hand.
    emit windowMenu->aboutToShow();
    QStringList titles;
    QAction *first = nullptr;
    // A copy of the list as first shown. After the second aboutToShow its pointers may be stale,
    // so only its size is used there.
    const QList<QAction *> actions = windowMenu->actions();
    // The sheet entries follow the close-all action, so its position marks where to start reading;
    // separators are skipped.
    const qsizetype closeAll = actions.indexOf(menu->action(QStringLiteral("m_关闭全部")));
    ASSERT_GE(closeAll, 0);
    for (qsizetype i = closeAll + 1; i < actions.size(); ++i) {
        if (actions[i]->isSeparator())
            continue;
        titles << actions[i]->text();
        if (!first)
            first = actions[i];
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("&1 w_a"), QStringLiteral("&2 w_b")}));
    first->trigger();
    EXPECT_EQ(area->activeSubWindow(), sheets[0]);

    // Opening the menu again shows the list afresh, not twice.
    emit windowMenu->aboutToShow();
    EXPECT_EQ(windowMenu->actions().size(), actions.size());
}
