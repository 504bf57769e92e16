// The menu a working window carries, the about box and the empty menu.
#include "core/AppState.h"
#include "core/base/SheetMenu.h"
#include "core/base/m_null.h"
#include "core/base/w_about.h"
#include "core/controls/uo_picbutton.h"
#include "tests/support/EventWaits.h"

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace core;

namespace {
// These are the three fields of the application state that the test varies for the menu rule.
struct Role {
    int yh_lx;
    const char *cz_bh;
    int yh_lx_cw;
};
// Starting from a fresh AppState keeps the other fields at their defaults, so a case depends on
// nothing but its role.
AppState roleState(const Role &r)
{
    AppState s;
    s.yh_lx = r.yh_lx;
    s.cz_bh = QString::fromLatin1(r.cz_bh);
    s.yh_lx_cw = r.yh_lx_cw;
    return s;
}
} // namespace

TEST(SheetMenu, RuleByTitleAndRole)
{
    struct Case {
        const char *title;
        Role role;
        SheetMenu expected;
    };
    // The rule is tried in a fixed order: the title, then yh_lx 2, then cz_bh "00", then yh_lx_cw
    // 1, and m_ruvo_kq when none applies. For {2, "00", 1} three of these fit and the first one,
    // m_ruvo_kd, wins.
    const Case cases[] = {
        {"清除数据库", {1, "00", 0}, SheetMenu::m_null},
        {"监考员抽签结果", {2, "510100001", 0}, SheetMenu::m_null},
        {"设置各项税费代扣标准", {1, "03", 1}, SheetMenu::m_null},
        {"清除数据库 ", {1, "00", 0}, SheetMenu::m_ruvo},     // a trailing blank is another title
        {"清除数据", {1, "05", 0}, SheetMenu::m_ruvo_kq},
        {"工作人员", {2, "00", 1}, SheetMenu::m_ruvo_kd},     // the unit test comes first
        {"工作人员", {1, "00", 1}, SheetMenu::m_ruvo},        // the administrator before the finance right
        {"工作人员", {1, "07", 1}, SheetMenu::m_ruvo_cw},
        {"工作人员", {1, "07", 0}, SheetMenu::m_ruvo_kq},
        {"工作人员", {0, "07", 1}, SheetMenu::m_ruvo_cw},     // type 0 is treated like 1
        {"工作人员", {0, "00", 0}, SheetMenu::m_ruvo},
        {"", {0, "", 0}, SheetMenu::m_ruvo_kq},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sheetMenuFor(QString::fromUtf8(c.title), roleState(c.role)), c.expected)
            << c.title << " " << c.role.yh_lx << c.role.cz_bh << c.role.yh_lx_cw;

    QWidget w;
    // A widget that was never given a menu reports no value, which is different from carrying the
    // empty menu m_null.
    EXPECT_EQ(menuOf(&w), std::nullopt);
    changeMenu(&w, SheetMenu::m_ruvo_cw);
    EXPECT_EQ(menuOf(&w), SheetMenu::m_ruvo_cw);
    // The choice is kept on the widget as a property holding the menu's name as text, and a later
    // change overwrites it.
    EXPECT_EQ(w.property(kMenuProperty).toString(), QStringLiteral("m_ruvo_cw"));
    changeMenu(&w, SheetMenu::m_null);
    EXPECT_EQ(menuOf(&w), SheetMenu::m_null);
}

TEST(EmptyMenu, HasNoItems)
{
    // Even without items the menu carries its own font and colour settings.
    m_null menu;
    EXPECT_TRUE(menu.actions().isEmpty());
    EXPECT_EQ(menu.look().facename, QStringLiteral("Tahoma"));
    EXPECT_EQ(menu.look().menutextcolor, 134217735);
    EXPECT_EQ(menu.look().bitmapbackcolor, 12632256);
}

TEST(AboutBox, MenuOfTheRole)
{
    const std::pair<Role, SheetMenu> cases[] = {
        {{2, "00", 1}, SheetMenu::m_ruvo_kd},
        {{1, "00", 0}, SheetMenu::m_ruvo},
        {{1, "04", 1}, SheetMenu::m_ruvo_cw},
        {{1, "04", 0}, SheetMenu::m_ruvo_kq},
    };
    for (const auto &[role, menu] : cases) {
        // The state must be in place before the box is built and shown, because the box takes its
        // menu from it.
        app() = roleState(role);
        w_about about;
        about.show();
        EXPECT_EQ(menuOf(&about), menu);
        EXPECT_EQ(about.windowTitle(), QStringLiteral("关于本系统"));
        EXPECT_FALSE(about.p_1->pixmap().isNull());
        EXPECT_EQ(about.cb_6->pb_1()->text(), QStringLiteral("关闭(&E)"));
    }
    // The state is shared by the whole program; without the reset the last role would leak into
    // later tests.
    app().reset();
}

TEST(AboutBox, ClosesByButtonEscapeAndAccessKey)
{
    QMdiArea area;
    area.resize(900, 700);
    area.show();
    // Focus and access keys work only in the active window, so the area is activated before any
    // sheet opens.
    QApplication::setActiveWindow(&area);
    auto openSheet = [&] {
        auto *about = new w_about;
        // With this attribute closing also deletes the sheet, which lets a null QPointer stand for
        // "closed".
        about->setAttribute(Qt::WA_DeleteOnClose);
        QMdiSubWindow *sub = area.addSubWindow(about);
        sub->show();
        area.setActiveSubWindow(sub);
        about->cb_6->setFocus();
        return QPointer<w_about>(about);
    };
    QPointer<w_about> a = openSheet();
    a->cb_6->click();
    QCoreApplication::processEvents();
    // The deletion is only posted, and processEvents at this level does not carry it out. The
    // deferred deletes therefore have to be sent explicitly, or the pointer would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.isNull());
    // The frame around the sheet has to go as well, not just its content.
    EXPECT_TRUE(area.subWindowList().isEmpty());

    a = openSheet();
    // The key goes to the inner button, where the focus would be in use, and must still close the
    // sheet.
    QTest::keyClick(a->cb_6->pb_1(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.isNull());

    a = openSheet();
    // Alt+E matches the marked letter in the button text 关闭(&E).
    QTest::keyClick(a->cb_6->pb_1(), Qt::Key_E, Qt::AltModifier);
    // The access key presses the button with its short animation; the sheet
    // closes once it is over.
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return a.isNull(); }));
}
