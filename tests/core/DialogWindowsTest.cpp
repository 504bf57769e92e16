// The change-password window driven through its controls.
#include "platform/TextLimit.h"
#include "core/base/SheetMenu.h"
#include "core/controls/uo_dh_edit.h"
#include "core/dialogs/Registration.h"
#include "core/dialogs/w_xgmm.h"
#include "core/login/Passwords.h"
#include "core/registry/WindowRegistry.h"
#include "platform/MessageService.h"
#include "tests/core/LoginFixtures.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace pw = core::passwords;

// Each test starts from one committed row, code 01, whose ry_password is a hash of kaowu123, and
// from an application state that names the same code. The window under test thus has a row to
// check the old password against and to write the new one to. Tests read what it reported from
// m_messages and what it saved through stored().
class ChangePasswordWindowTest : public testsupport::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec(QStringLiteral("INSERT INTO t_xskq_gly (dm, mc, zt, ry_password) VALUES ('01', '考务科', '1', ?)"),
                  {pw::hash(QStringLiteral("kaowu123"), 1000)});
        db().commit();
        // Type 1 with a code other than 00 and without the finance right is the role whose menu is
        // m_ruvo_kq, which the first test expects on the window.
        core::app().yh_lx = 1;
        core::app().cz_bh = QStringLiteral("01");
    }
    // The texts go in by setText, which sends no key events, so the key handling of the boxes
    // plays no part in tests that use this helper.
    void fill(w_xgmm &w, const char *oldPw, const char *newPw, const char *repeat)
    {
        w.sle_1->setText(QString::fromUtf8(oldPw));
        w.sle_2->setText(QString::fromUtf8(newPw));
        w.sle_3->setText(QString::fromUtf8(repeat));
    }
    // Queries the table again at each call, so a test sees the hash as it stands after the button
    // press. Hashes are checked with pw::verify against the plain password, not compared as text.
    QVariant stored() { return db().scalar(QStringLiteral("SELECT ry_password FROM t_xskq_gly WHERE dm = '01'")); }
    testsupport::ScratchSettings m_store;
    platform::ScriptedMessages m_messages;
};

TEST_P(ChangePasswordWindowTest, RefusalsMoveTheFocus)
{
    w_xgmm w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("修改密码"));
    EXPECT_EQ(core::menuOf(&w), core::SheetMenu::m_ruvo_kq) << "the role's menu";
    EXPECT_EQ(platform::characterLimit(w.sle_1), 16);
    EXPECT_EQ(w.sle_2->echoMode(), QLineEdit::Password);
    struct Case {
        const char *oldPw, *newPw, *repeat, *message;
        // A pointer to member lets the table name a box before it is tied to a window; w.*c.focus
        // picks that box out of the window under test.
        core::uo_dh_edit *w_xgmm::*focus;
    };
    // The rows also fix the order of the checks. The 7 characters of kaowu12 get the request for
    // the old password, while kaowu124 with 8 gets as far as the comparison. In the second row abc
    // differs from the repeat as well, yet the length message wins over the mismatch message.
    const Case cases[] = {
        {"kaowu12", "abcdefgh", "abcdefgh", "请输入旧密码！", &w_xgmm::sle_1},
        {"kaowu123", "abc", "abcdefgh", "请输入 ≥8 位的新密码！", &w_xgmm::sle_2},
        {"kaowu123", "abcdefgh", "abc", "请输入 ≥8 位的新密码！", &w_xgmm::sle_3},
        {"kaowu123", "abcdefgh", "abcdefgX", "两次输入的新密码不一致，请重新输入！", &w_xgmm::sle_2},
        {"kaowu124", "abcdefgh", "abcdefgh", "输入的旧密码错误，请重新输入！", &w_xgmm::sle_1},
    };
    for (const auto &c : cases) {
        fill(w, c.oldPw, c.newPw, c.repeat);
        // The focus is parked on the close button, so a box that still held it from the round
        // before cannot pass the check below.
        w.uo_2->setFocus();
        testsupport::press(w.uo_1);
        ASSERT_FALSE(m_messages.shown().empty());
        EXPECT_EQ(m_messages.last()->text, QString::fromUtf8(c.message));
        EXPECT_EQ(m_messages.last()->icon, platform::Icon::StopSign);
        EXPECT_EQ(m_messages.last()->title, QStringLiteral("星衡 V3.22"));
        // The window is never shown, so no box has the real keyboard focus; focusWidget() still
        // names the child that last asked for it.
        EXPECT_EQ(w.focusWidget(), w.*c.focus) << c.message;
        EXPECT_EQ(w.sle_1->text(), QString::fromUtf8(c.oldPw)) << "the typed texts stay";
    }
    // After all the refusals the old password must still match, which shows that none of them
    // wrote to the table.
    EXPECT_EQ(pw::verify(QStringLiteral("kaowu123"), stored()), pw::Verdict::Match);
}

TEST_P(ChangePasswordWindowTest, SuccessKeepsTheWindowOpen)
{
    QMdiArea area;
    // Allocated on the heap because the sub-window becomes its parent and deletes it on closing; a
    // local object would be destroyed a second time at the end of the scope.
    auto *w = new w_xgmm;
    QMdiSubWindow *sub = area.addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    area.show();
    fill(*w, "kaowu123", "newpass99", "newpass99");
    testsupport::press(w->uo_1);
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last()->text, QStringLiteral("密码修改成功！"));
    EXPECT_EQ(m_messages.last()->icon, platform::Icon::Information);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->sle_2->text(), QStringLiteral("newpass99"));
    EXPECT_EQ(pw::verify(QStringLiteral("newpass99"), stored()), pw::Verdict::Match);
    // An open transaction here would mean that the window left its update without a commit.
    EXPECT_FALSE(sqlca().inTransaction());

    testsupport::press(w->uo_2);
    // Closing only posts the deletion, so it is delivered here by its event type before the list
    // is checked. From then on w and sub point to deleted objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(area.subWindowList().isEmpty()) << "the close button closes the sheet";
}

TEST_P(ChangePasswordWindowTest, DatabaseErrorIsShown)
{
    // The inputs further down pass every check of the window, so it is the statement on the
    // missing table that fails and not a refusal that comes first.
    db().exec(QStringLiteral("DROP TABLE t_xskq_gly"));
    db().commit();
    w_xgmm w;
    fill(w, "kaowu123", "newpass99", "newpass99");
    testsupport::press(w.uo_1);
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last()->title, QStringLiteral("数据库错误"));
    EXPECT_TRUE(m_messages.last()->text.startsWith(QStringLiteral("错误号：")));
}

RUVO_DB_TEST_SUITE(ChangePasswordWindowTest);

TEST(ChangePasswordRegistration, MenusOpenItByName)
{
    core::dialogs::registerWindows();
    EXPECT_TRUE(core::WindowRegistry::instance().contains(QStringLiteral("w_xgmm")));
    QMdiArea area;
    // The registry is a single shared object and opens windows inside the area it is given, so the
    // area has to be set before open().
    core::WindowRegistry::instance().setMdiArea(&area);
    QWidget *w = core::WindowRegistry::instance().open(QStringLiteral("w_xgmm"));
    EXPECT_NE(qobject_cast<w_xgmm *>(w), nullptr);
    EXPECT_EQ(area.subWindowList().size(), 1);
    // The area is a local object; the registry must let go of it before the scope ends, or it
    // would keep a pointer to a destroyed widget.
    core::WindowRegistry::instance().setMdiArea(nullptr);
}

TEST_P(ChangePasswordWindowTest, EnterMovesThroughTheFieldsOfTheSheetAndChanges)
{
    QMdiArea area;
    auto *w = new w_xgmm;
    area.addSubWindow(w);
    area.show();
    // Without an active window, setFocus() gives no widget the real keyboard focus.
    QApplication::setActiveWindow(&area);
    w->sle_1->setFocus();
    w->sle_1->setText(QStringLiteral("kaowu123"));
    QTest::keyClick(w->sle_1, Qt::Key_Return);
    EXPECT_EQ(w->focusWidget(), w->sle_2);
    w->sle_2->setText(QStringLiteral("newpass99"));
    QTest::keyClick(w->sle_2, Qt::Key_Down);
    EXPECT_EQ(w->focusWidget(), w->sle_3);
    QTest::keyClick(w->sle_3, Qt::Key_Up);
    EXPECT_EQ(w->focusWidget(), w->sle_2);
    w->sle_3->setText(QStringLiteral("newpass99"));
    // The Up key left the focus on sle_2, so the last field has to be entered again before Enter
    // is pressed in it.
    w->sle_3->setFocus();
    // Enter in the last field presses the change button.
    QTest::keyClick(w->sle_3, Qt::Key_Return);
    // Posted events are delivered first, so the result does not depend on whether Enter presses
    // the button directly or through a queued call.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last()->text, QStringLiteral("密码修改成功！"));
}
