// The tooltip service and the three input controls that use it.
#include "core/controls/EditMaskRule.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_dh_edit.h"
#include "core/controls/uo_editmask.h"
#include "core/controls/uo_tooltip.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace core;

// Exercises the tooltip service alone and then through three input controls, using real widgets
// with simulated mouse, key and focus events. A uo_tooltip creates its window at the first
// registration and collects its tools there; in checkTipControl mouse moves register a control
// once, and focus changes recolour its background. The mask tests first ask EditMaskRule which
// texts it admits and then type into a uo_editmask to see the filtering, the spin keys and the
// modified signal. The focus checks need a shown and active window.
TEST(Tooltip, RegistrationIdsStyleAndText)
{
    QWidget a, b;
    uo_tooltip t;
    EXPECT_EQ(t.hwndtt(), nullptr);
    t.showtip(&a, QPoint(1, 1)); // no window: nothing happens
    EXPECT_EQ(t.hwndtt(), nullptr);

    t.tipstyle = uo_tooltip::style_balloontip;
    EXPECT_EQ(t.controlregister(&a, QStringLiteral("甲"), 0), 1);
    ASSERT_NE(t.hwndtt(), nullptr);
    EXPECT_TRUE(t.hwndtt()->isBalloon());
    t.tipstyle = uo_tooltip::style_normal; // too late: the window exists
    EXPECT_EQ(t.controlregister(&b, QString(100, QLatin1Char('x')), 0), 2);
    EXPECT_TRUE(t.hwndtt()->isBalloon());
    // A refused tool answers -1 and uses up its id.
    EXPECT_EQ(t.controlregister(nullptr, QStringLiteral("无"), 0), -1);
    // Ids count the attempts, not the stored tools: the calls answer 1, 2, -1 and 4 while three
    // tools are kept, so an id is no index into tools(). An empty text and a widget registered
    // before are both accepted.
    EXPECT_EQ(t.controlregister(&a, QString(), 0), 4);
    ASSERT_EQ(t.hwndtt()->tools().size(), 3u);
    // The text of 100 characters registered for b is cut to 80.
    EXPECT_EQ(t.hwndtt()->tools()[1].text.size(), 80);
    EXPECT_EQ(t.hwndtt()->tools()[0].area, QRect(0, 0, a.width(), a.height()));

    t.showtip(&a, QPoint(2, 2));
    // showtip was called twice, but the first call came before the window existed and is not
    // counted.
    EXPECT_EQ(t.hwndtt()->relayedMoves(), 1);
}

// One control class at a time, through the same checks.
template <class Control> void checkTipControl(std::optional<qint32> initialBackground)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *c = new Control(&window);
    // The second control of the same class gives the focus somewhere to go and shows that tooltips
    // are kept per control.
    auto *next = new Control(&window);
    layout->addWidget(c);
    layout->addWidget(next);
    c->tag = QStringLiteral("选择性别");
    // Read before the window is shown, because gaining the focus changes the colour.
    EXPECT_EQ(c->backcolor(), initialBackground);
    window.show();
    // Widgets take the keyboard focus only in the active window, and the colour checks at the end
    // depend on that.
    QApplication::setActiveWindow(&window);

    // Many moves leave exactly one tool; the text is the tag at registration.
    for (int i = 0; i < 5; ++i)
        QTest::mouseMove(c, QPoint(3 + i, 3));
    // Stops here if no tool was registered, since the following lines use the tooltip window
    // through its pointer.
    ASSERT_TRUE(c->isRegistered());
    ASSERT_NE(c->tooltip.hwndtt(), nullptr);
    EXPECT_EQ(c->tooltip.hwndtt()->tools().size(), 1u);
    EXPECT_EQ(c->tooltip.hwndtt()->tools()[0].text, QStringLiteral("选择性别"));
    EXPECT_FALSE(c->tooltip.hwndtt()->isBalloon());
    // A later change to the balloon style sets the style but keeps the window.
    c->tooltiptype = 2;
    QTest::mouseMove(c, QPoint(4, 4));
    EXPECT_EQ(c->tooltip.tipstyle, uo_tooltip::style_balloontip);
    EXPECT_FALSE(c->tooltip.hwndtt()->isBalloon());

    // No tip at all: nothing created, registered or relayed.
    next->tooltiptype = 0;
    QTest::mouseMove(next, QPoint(2, 2));
    // No mouse has moved over this control before, so a window found here could only come from the
    // move above.
    EXPECT_EQ(next->tooltip.hwndtt(), nullptr);
    EXPECT_FALSE(next->isRegistered());

    // Focus colours: aqua while focused, white when left behind.
    c->setFocus();
    EXPECT_EQ(c->backcolor(), TipControl::kFocusColor);
    // backcolor() is the control's own number and the palette is what Qt paints with, so both are
    // checked.
    EXPECT_EQ(c->palette().color(QPalette::Base), QColor(0, 255, 255));
    // One call changes two controls: c loses the focus and turns to kLeftColor, next gains it and
    // turns to kFocusColor.
    next->setFocus();
    EXPECT_EQ(c->backcolor(), TipControl::kLeftColor);
    EXPECT_EQ(next->backcolor(), TipControl::kFocusColor);
}

TEST(InputControls, TooltipAndFocusColours)
{
    // The argument is the background expected before any focus change: uo_dh_edit starts with
    // kLeftColor, the other two with none set.
    checkTipControl<uo_ddlb>(std::nullopt);
    checkTipControl<uo_dh_edit>(TipControl::kLeftColor);
    checkTipControl<uo_editmask>(std::nullopt);
}

TEST(InputControls, UpperCaseEdit)
{
    uo_dh_edit e;
    // Upper case is a setting of each edit: here 11010x becomes 11010X, while the second edit,
    // left at its default, keeps abC.
    e.setUpperCase(true);
    e.show();
    QTest::keyClicks(&e, QStringLiteral("11010x"));
    EXPECT_EQ(e.text(), QStringLiteral("11010X"));
    uo_dh_edit name;
    name.show();
    QTest::keyClicks(&name, QStringLiteral("abC"));
    EXPECT_EQ(name.text(), QStringLiteral("abC"));
}

TEST(EditMask, RulesOfTheMasks)
{
    struct Case {
        const char *mask;
        const char *text;
        bool admitted;
    };
    // A text is admitted while it can still grow into a full value, because the rule is asked
    // during typing: 2024-0 passes although it is incomplete. 2024/01 fails on its separator,
    // 2024-01-311 is one character too long, and 1234.567 has three decimals where the mask has
    // two.
    const Case cases[] = {
        {"#####", "12345", true},     {"#####", "123456", false}, {"#####", "12a", false},
        {"#####", "", true},          {"###0", "9999", true},     {"###0", "-1", false},
        {"###,##0.00", "1234.5", true}, {"###,##0.00", "1234.567", false}, {"##", "33", true},
        {"yyyy-mm-dd", "2024-0", true}, {"yyyy-mm-dd", "2024-01-31", true}, {"yyyy-mm-dd", "2024/01", false},
        {"yyyy-mm-dd", "2024-01-311", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EditMaskRule(QString::fromLatin1(c.mask)).admits(QString::fromLatin1(c.text)), c.admitted)
            << c.mask << " " << c.text;
    EXPECT_EQ(EditMaskRule(QStringLiteral("!!!")).converted(QStringLiteral("abc")), QStringLiteral("ABC"));
}

TEST(EditMask, TypingSpinAndModified)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *em = new uo_editmask(&window);
    auto *other = new QLineEdit(&window);
    layout->addWidget(em);
    layout->addWidget(other);
    em->setMask(QStringLiteral("#####"));
    window.show();
    QApplication::setActiveWindow(&window);
    em->setFocus();
    QTest::keyClicks(em, QStringLiteral("12a34567"));
    // The letter is refused without stopping the input: 1, 2, 3, 4 and 5 fill the five places, and
    // 6 and 7 no longer fit.
    EXPECT_EQ(em->text(), QStringLiteral("12345"));

    // The spy starts after the typing, so the first signal counted is the one sent when the focus
    // leaves the changed field.
    QSignalSpy modified(em, &uo_editmask::modified);
    other->setFocus();
    EXPECT_EQ(modified.count(), 1);
    em->setFocus();
    other->setFocus(); // unchanged: no new modified
    EXPECT_EQ(modified.count(), 1);

    em->setMask(QStringLiteral("###0"));
    em->setText(QStringLiteral("1"));
    em->setSpin(true);
    // The range is one text with the lower and upper bound parted by a tilde, here 1 to 990.
    em->setMinMax(QStringLiteral("1~990"));
    em->setFocus();
    QTest::keyClick(em, Qt::Key_Down);
    EXPECT_EQ(em->text(), QStringLiteral("1")); // clamped at the bottom of the range
    QTest::keyClick(em, Qt::Key_Up);
    EXPECT_EQ(em->text(), QStringLiteral("2"));
    // One signal more than before is expected for the whole spin part, that is for setText, the
    // clamped Down and the Up together.
    EXPECT_EQ(modified.count(), 2);
}
