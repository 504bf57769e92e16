// The picture button and the hover button: their looks as state machines,
// and the widgets driven through their inner button.
#include "core/controls/LayoutUnits.h"
#include "core/controls/Pictures.h"
#include "core/controls/uo_button.h"
#include "core/controls/uo_picbutton.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace core;

namespace {

// Both looks share one icon and differ in weight, 700 against 400, so the tests can tell from the
// weight which look is applied.
PicButtonSettings iconButton()
{
    PicButtonSettings s;
    s.buttontext = QStringLiteral("保存(&S)");
    s.tiptext = QStringLiteral("保存修改的记录");
    s.movein_iconname = s.moveout_iconname = QStringLiteral("tx\\save.jpg");
    s.movein_bold = true;
    return s;
}

} // namespace

TEST(PicButtonLogic, ConstructorPlacesIconByAlignment)
{
    // One alignment case: the icon size is in pixels, while the expected position is in layout
    // units like the button's own size.
    struct Case {
        int iconSize, hAlign, vAlign;
        int x, y; // expected, layout units
    };
    // Expected positions follow from this size. Centred vertically, a 16 pixel icon starts at half
    // of what remains of 124 after its height in units. Sizes 16 and 15 give margins of 8 and 7
    // pixels, half the size rounded down.
    const int w = 375, h = 124;
    const Case cases[] = {
        // left: margin 8 px; centre vertically
        {16, 0, 2, units::pixelsToUnitsX(8), (h - units::pixelsToUnitsY(16)) / 2},
        // right and top
        {16, 2, 1, w - units::pixelsToUnitsX(8) - units::pixelsToUnitsX(16), units::pixelsToUnitsY(8)},
        // centre and bottom
        {16, 1, 3, (w - units::pixelsToUnitsX(16)) / 2, h - units::pixelsToUnitsY(8) - units::pixelsToUnitsY(16)},
        // alignments without a rule keep the design position
        {16, 3, 0, 37, 44},
        // icon size 15: margin 7 pixels
        {15, 0, 1, units::pixelsToUnitsX(7), units::pixelsToUnitsY(7)},
    };
    for (const Case &c : cases) {
        PicButtonSettings s = iconButton();
        s.icon_size = c.iconSize;
        s.hicon_align = c.hAlign;
        s.vicon_align = c.vAlign;
        PicButtonLogic logic(s);
        logic.construct(w, h, true);
        EXPECT_EQ(logic.iconRect().x(), c.x) << c.hAlign << "/" << c.vAlign;
        EXPECT_EQ(logic.iconRect().y(), c.y) << c.hAlign << "/" << c.vAlign;
        EXPECT_EQ(logic.iconRect().width(), units::pixelsToUnitsX(c.iconSize));
        // The inner button fills the whole control wherever the icon is placed.
        EXPECT_EQ(logic.innerRect(), QRect(0, 0, w, h));
    }
}

TEST(PicButtonLogic, HoverClickAndFocusLooks)
{
    PicButtonSettings s = iconButton();
    PicButtonLogic b(s);
    b.construct(375, 124, true);
    // True means resting: the pointer is not being tracked, and the next move counts as an entry.
    EXPECT_TRUE(b.picture_tr());
    EXPECT_EQ(b.look().fontColor, 0);
    EXPECT_EQ(b.look().weight, 400);

    // Entry: any move while resting, no position test.
    b.mouseMove(500, 500);
    // The position 500, 500 lies outside 375 by 124 and still counts as an entry, because the
    // bounds are tested only once tracking has begun.
    EXPECT_FALSE(b.picture_tr());
    EXPECT_TRUE(b.capturing());
    EXPECT_EQ(b.look().fontColor, 255);
    EXPECT_EQ(b.look().weight, 700);
    // A position equal to the width and height is still inside.
    b.mouseMove(375, 124);
    EXPECT_FALSE(b.picture_tr());
    EXPECT_EQ(b.look().weight, 700);
    // -1 is outside.
    b.mouseMove(-1, 10);
    EXPECT_TRUE(b.picture_tr());
    EXPECT_FALSE(b.capturing());
    EXPECT_EQ(b.look().fontColor, 0);
    EXPECT_EQ(b.look().weight, 400);

    // After a click the look stays; the next move applies move-in and captures again.
    b.mouseMove(10, 10);
    b.clicked();
    // The click ends tracking but leaves the move-in look, so flag and look disagree until the
    // next move. Code that derives one from the other would go wrong here.
    EXPECT_TRUE(b.picture_tr());
    EXPECT_EQ(b.look().weight, 700);
    b.mouseMove(10, 10);
    EXPECT_FALSE(b.picture_tr());
    EXPECT_TRUE(b.capturing());
    // One past the width of 375, so this is the first x outside on the right.
    b.mouseMove(376, 10);
    EXPECT_EQ(b.look().fontColor, 0);

    // Focus shows the move-in look without any pointer and leaves tracking alone.
    b.getFocus();
    EXPECT_EQ(b.look().fontColor, 255);
    // The flag follows the pointer alone. Since focus leaves it true, a later move is still taken
    // as an entry.
    EXPECT_TRUE(b.picture_tr());
    // The pointer entering and leaving while focused shows the move-out look.
    b.mouseMove(5, 5);
    // The exit applies the move-out look without asking about the focus, so a focused button can
    // look as if it were at rest.
    b.mouseMove(-5, 5);
    EXPECT_EQ(b.look().fontColor, 0);
    b.loseFocus();
    EXPECT_EQ(b.look().weight, 400);
}

TEST(PicButtonLogic, IconRule)
{
    // Empty (or blank) icon names: no icon in any look.
    {
        PicButtonSettings s;
        // The move-in name is blank and the move-out name keeps its default; neither may show an
        // icon.
        s.movein_iconname = QStringLiteral("   ");
        PicButtonLogic b(s);
        b.construct(375, 124, true);
        EXPECT_FALSE(b.look().iconVisible);
        b.mouseMove(1, 1);
        EXPECT_FALSE(b.look().iconVisible);
        b.getFocus();
        EXPECT_FALSE(b.look().iconVisible);
    }
    // Only a move-in icon: hidden by the constructor, shown by entry or focus,
    // hidden again by the exit.
    {
        PicButtonSettings s;
        s.movein_iconname = QStringLiteral("tx\\add.jpg");
        PicButtonLogic b(s);
        // The constructor applies the move-out look, which has no icon here, so the icon starts
        // hidden although a move-in name is set.
        b.construct(375, 124, true);
        EXPECT_FALSE(b.look().iconVisible);
        b.mouseMove(1, 1);
        EXPECT_TRUE(b.look().iconVisible);
        EXPECT_EQ(b.look().iconName, QStringLiteral("tx\\add.jpg"));
        b.mouseMove(-1, 1);
        EXPECT_FALSE(b.look().iconVisible);
        b.getFocus();
        EXPECT_TRUE(b.look().iconVisible);
    }
    // Without movein_bold the weight never turns 700, and the exit sets 400.
    {
        PicButtonSettings s;
        PicButtonLogic b(s);
        b.construct(375, 124, true);
        b.mouseMove(1, 1);
        EXPECT_EQ(b.look().weight, 400);
        EXPECT_EQ(b.look().fontColor, 255);
    }
}

TEST(PicButtonLogic, TipTextIsReadAtFocusChanges)
{
    PicButtonSettings s = iconButton();
    PicButtonLogic b(s);
    b.construct(375, 124, true);
    // The logic keeps using the caller's settings object, so this change reaches it after
    // construction, but the look holds the old tip until the focus arrives.
    s.tiptext = QStringLiteral("新的提示");
    EXPECT_EQ(b.look().tipText, QStringLiteral("保存修改的记录"));
    b.getFocus();
    EXPECT_EQ(b.look().tipText, QStringLiteral("新的提示"));
}

TEST(HoverButtonLogic, LooksAndTracking)
{
    HoverButtonSettings s;
    HoverButtonLogic b(s);
    b.construct();
    EXPECT_TRUE(b.look().picture.isEmpty());
    EXPECT_EQ(b.look().fontColor, 0);
    // Unlike the picture button, which gets its size once in construct(), this one is given width
    // and height with every move.
    b.mouseMove(3, 3, 859, 228);
    EXPECT_EQ(b.look().fontColor, 255);
    EXPECT_EQ(b.look().weight, 400); // movein_bold false: weight stays
    b.mouseMove(859, 228, 859, 228); // on the edge: inside
    EXPECT_FALSE(b.picture_tr());
    b.mouseMove(-1, 0, 859, 228);
    EXPECT_TRUE(b.picture_tr());
    EXPECT_EQ(b.look().fontColor, 0);

    // Losing the focus while tracking shows move-out; moves inside change
    // nothing; leaving releases the capture.
    s.movein_bold = true;
    b.mouseMove(1, 1, 859, 228);
    // The changed setting takes effect at this entry without another construct().
    EXPECT_EQ(b.look().weight, 700);
    b.loseFocus();
    EXPECT_EQ(b.look().weight, 400);
    b.mouseMove(5, 5, 859, 228);
    // Losing the focus changed the look but not the tracking. The pointer still counts as inside,
    // so this move is no new entry and the colour stays 0.
    EXPECT_EQ(b.look().fontColor, 0);
    EXPECT_TRUE(b.capturing());
    // With a width of 859, x = 900 is outside; this ends the tracking that the loss of focus had
    // left running.
    b.mouseMove(900, 5, 859, 228);
    EXPECT_FALSE(b.capturing());
}

TEST(PicButtonWidget, ClickIsPostedAfterTheClick)
{
    QWidget window;
    // The window owns the button and deletes it. The settings are assigned before show(), because
    // the button constructs itself from them when it is first shown.
    auto *b = new uo_picbutton(&window);
    b->buttontext = QStringLiteral("添加(&I)");
    b->tiptext = QStringLiteral("添加一条新记录");
    b->movein_iconname = b->moveout_iconname = QStringLiteral("tx\\add.jpg");
    window.show();
    ASSERT_TRUE(b->isConstructed());
    EXPECT_EQ(b->pb_1()->text(), QStringLiteral("添加(&I)"));
    EXPECT_EQ(b->pb_1()->toolTip(), QStringLiteral("添加一条新记录"));
    EXPECT_FALSE(b->p_1()->pixmap().isNull());
    EXPECT_TRUE(b->p_1()->isVisible());

    QSignalSpy spy(b, &uo_picbutton::clicked);
    QTest::mouseClick(b->pb_1(), Qt::LeftButton);
    // Delivery through the event queue lets the inner button finish its own click handling before
    // a receiver runs. Callers therefore see the signal after the next event processing.
    EXPECT_EQ(spy.count(), 0); // posted, not yet delivered
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(b->logic().picture_tr());

    // Settings read only by the constructor change nothing later.
    b->buttontext = QStringLiteral("别的");
    b->fontsize = 24;
    QCoreApplication::processEvents();
    // The caption was copied to the inner button at construction, so assigning buttontext
    // afterwards does not reach it.
    EXPECT_EQ(b->pb_1()->text(), QStringLiteral("添加(&I)"));
}

TEST(PicButtonWidget, InnerButtonFollowsEnabled)
{
    QWidget window;
    auto *b = new uo_picbutton(&window);
    // Disabled before it is shown: the inner button must take over this state too, not just the
    // later changes.
    b->setEnabled(false);
    window.show();
    EXPECT_FALSE(b->pb_1()->isEnabled());
    b->setEnabled(true);
    EXPECT_TRUE(b->pb_1()->isEnabled());
    b->setEnabled(false);
    EXPECT_FALSE(b->pb_1()->isEnabled());
    QSignalSpy spy(b, &uo_picbutton::clicked);
    b->click();
    // A click is posted, so the queue has to run before a count of 0 proves that none was sent.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);
}

TEST(PicButtonWidget, PointerAndFocusChangeTheLook)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *other = new QPushButton(QStringLiteral("x"), &window);
    auto *b = new uo_picbutton(&window);
    b->movein_bold = true;
    layout->addWidget(other);
    layout->addWidget(b);
    window.show();
    // Qt gives the keyboard focus only within the active window, so the setFocus() calls below
    // depend on this.
    QApplication::setActiveWindow(&window);
    QTest::mouseMove(b->pb_1(), QPoint(5, 5));
    EXPECT_FALSE(b->logic().picture_tr());
    EXPECT_EQ(b->pb_1()->captionWeight(), 700);
    // The same colour is 255 in the logic's look: red sits in the lowest byte.
    EXPECT_EQ(b->pb_1()->captionColor(), QColor(255, 0, 0));
    // Sent directly, so that the exit does not depend on where the real pointer is.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(b->pb_1(), &leave);
    EXPECT_TRUE(b->logic().picture_tr());
    EXPECT_EQ(b->pb_1()->captionWeight(), 400);

    // The focus is set on the outer widget, yet the inner button's caption must turn bold.
    b->setFocus();
    EXPECT_EQ(b->pb_1()->captionWeight(), 700);
    other->setFocus();
    EXPECT_EQ(b->pb_1()->captionWeight(), 400);
}

TEST(PicButtonWidget, EscapePressesTheCancelButton)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit(&window);
    auto *b = new uo_picbutton(&window);
    b->cancel = true;
    layout->addWidget(edit);
    layout->addWidget(b);
    window.show();
    QApplication::setActiveWindow(&window);
    // The key is typed into the edit, so the click shows that Escape reaches the cancel button
    // without its having the focus.
    edit->setFocus();
    QSignalSpy spy(b, &uo_picbutton::clicked);
    QTest::keyClick(edit, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
}

TEST(HoverButtonWidget, DeliveredSettings)
{
    // Nothing is assigned, so the expected caption, tip, missing icon and normal weight are the
    // control's own defaults.
    uo_button b;
    b.show();
    EXPECT_EQ(b.text(), QStringLiteral("保存(&S)"));
    EXPECT_EQ(b.toolTip(), QStringLiteral("我的背景按钮"));
    EXPECT_TRUE(b.icon().isNull());
    QTest::mouseMove(&b, QPoint(3, 3));
    EXPECT_EQ(b.palette().color(QPalette::ButtonText), QColor(255, 0, 0));
    EXPECT_EQ(b.font().weight(), QFont::Weight(400));
}

TEST(Pictures, NamesOfTheClientAndBuiltIns)
{
    EXPECT_TRUE(pictureIcon(QString()).isNull());
    EXPECT_TRUE(pictureIcon(QStringLiteral("  ")).isNull());
    for (const char *name : {"tx\\add.jpg", "tx\\del.jpg", "tx\\refresh.jpg", "tx\\print.jpg", "tx\\save.jpg",
                             "tx\\exit.jpg", "tx\\ruvo.ico", "tx\\zy.ico", "tx\\server.ico", "tx\\tnsoft.ico",
                             "Find!", "StepOut!", "Clear!", "help!"})
        EXPECT_FALSE(pictureIcon(QString::fromLatin1(name)).isNull()) << name;
    EXPECT_EQ(pictureSize(QStringLiteral("tx\\ruvo.gif")), QSize(471, 152));
    // Unknown names of either kind, a file path or a name ending in "!", give a null icon and no
    // substitute picture.
    EXPECT_TRUE(pictureIcon(QStringLiteral("tx\\nosuch.jpg")).isNull());
    EXPECT_TRUE(pictureIcon(QStringLiteral("Nosuch!")).isNull());
}
