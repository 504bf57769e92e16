// The login window driven through its controls, on both engines.
#include "platform/TextLimit.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_dh_edit.h"
#include "core/controls/uo_picbutton.h"
#include "core/controls/u_statusbar.h"
#include "core/dialogs/Registration.h"
#include "core/frame/w_main.h"
#include "core/login/Passwords.h"
#include "core/login/UserList.h"
#include "core/login/w_login.h"
#include "core/registry/WindowRegistry.h"
#include "platform/MessageService.h"
#include "tests/core/LoginFixtures.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace core::login;
namespace setting = platform::setting;
using platform::Settings;

// Fixture for the login window on each database engine. SetUp() replaces the window's outward
// calls (settings, updater, frame, password change) with local ones and opens it, but makes no
// connection: a test does that by calling startupSequence(), after changing whichever hooks it
// needs. The hooks for the frame and the password change only count their calls, so a finished
// login shows as m_framesOpened going from 0 to 1.
class LoginWindowTest : public testsupport::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        m_window = std::make_unique<w_login>();
        // The connection is the fixture's database, while serverText is only the name for display:
        // on PostgreSQL it comes back as the "srv1/" in front of the database name in odbc_name.
        m_window->settingsSource = [this] {
            StartupSettings s;
            s.connection = db().settings();
            s.serverText = QStringLiteral("srv1");
            s.configured = true;
            return s;
        };
        // Start-up may reach the updater, so by default it gets a program path that does not exist
        // and a start that reports failure. NewerVersionHandedToTheUpdater replaces both.
        m_window->updater.start = [](const QString &, const QString &) { return false; };
        m_window->updater.program = QStringLiteral("/nonexistent/ruvo_update");
        m_window->openFrame = [this] { ++m_framesOpened; };
        m_window->openPasswordChange = [this] { ++m_passwordChanges; };
        m_window->openWindow();
        // With the timer stopped, the start-up sequence cannot run from it while a test processes
        // events; each test decides when to call startupSequence().
        m_window->timer.stop();
    }
    void TearDown() override
    {
        // The window goes first, while the database it works on is still there; DbTest takes that
        // away afterwards.
        m_window.reset();
        DbTest::TearDown();
    }
    // isVisibleTo() tells whether the control would show if the window did, so the answer also
    // holds after the window has closed. A plain isVisible() would then be false for every control
    // and prove nothing.
    bool shown(QWidget *w) const { return w->isVisibleTo(m_window.get()); }
    // True only if all seven controls of the login form are shown.
    bool loginControlsShown() const
    {
        auto &w = *m_window;
        for (QWidget *c : std::initializer_list<QWidget *>{w.st_5, w.ddlb_2, w.st_2, w.ddlb_3, w.st_3, w.sle_2, w.uo_1})
            if (!shown(c))
                return false;
        return true;
    }
    // Not the opposite of loginControlsShown(): when only some of the controls are shown, both
    // return false, so a test of either one also catches a window that switched halfway.
    bool loginControlsHidden() const
    {
        auto &w = *m_window;
        for (QWidget *c : std::initializer_list<QWidget *>{w.st_5, w.ddlb_2, w.st_2, w.ddlb_3, w.st_3, w.sle_2, w.uo_1})
            if (shown(c))
                return false;
        return true;
    }
    QStringList users() const
    {
        QStringList out;
        for (int i = 0; i < m_window->ddlb_3->count(); ++i)
            out << m_window->ddlb_3->itemText(i);
        return out;
    }
    // Selects a user by the full text of the list entry, code and name together. The ASSERT leaves
    // only this helper, not the calling test, so after a missing entry the test goes on with the
    // former selection and the failure printed here is the one to read first.
    void choose(const QString &user)
    {
        const int i = m_window->ddlb_3->findText(user);
        ASSERT_GE(i, 0) << user.toStdString();
        m_window->ddlb_3->setCurrentIndex(i);
    }
    // Qt emits activated() for a choice made by the user and not for setCurrentIndex(), so the
    // signal is sent by hand to make the window react as it would to a click.
    void chooseType(int index)
    {
        m_window->ddlb_2->setCurrentIndex(index);
        emit m_window->ddlb_2->activated(index);
    }

    // These members are constructed before SetUp() runs, so the scratch settings and the scripted
    // messages are already in place when openWindow() writes the version. Keep them declared ahead
    // of the window, so that they also outlive it.
    testsupport::ScratchSettings m_store;
    platform::ScriptedMessages m_messages;
    std::unique_ptr<w_login> m_window;
    int m_framesOpened = 0;
    int m_passwordChanges = 0;
};

// Checks the state SetUp() leaves, before any connection: the notice and the two buttons for
// settings and exit are there, the login form is still hidden, and the type is already chosen
// though the user list is empty.
TEST_P(LoginWindowTest, OpeningShowsTheNoticeAndWritesTheVersion)
{
    auto &w = *m_window;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("星衡 V3.22"));
    EXPECT_TRUE(shown(w.st_1));
    EXPECT_EQ(w.st_1->text(), QStringLiteral("正在连接数据库，请稍等......"));
    EXPECT_TRUE(loginControlsHidden());
    EXPECT_TRUE(shown(w.uo_2));
    EXPECT_TRUE(shown(w.uo_3));
    EXPECT_EQ(w.ddlb_2->currentText(), QStringLiteral("1-考试管理机构"));
    EXPECT_EQ(w.ddlb_3->count(), 0) << "the users come after the connection";
    EXPECT_EQ(Settings::text(setting::Version), QStringLiteral("3.22"));
    EXPECT_EQ(platform::characterLimit(w.sle_2), 16);
    EXPECT_EQ(w.sle_2->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(w.sle_2->tag.contains(QStringLiteral("90615273")));
}

// With only the engine stored and no server name, start-up stops at the notice. No message box
// appears and the timer stays off, so nothing tries again until the user acts.
TEST_P(LoginWindowTest, NoServerConfigured)
{
    auto &w = *m_window;
    w.settingsSource = [] { return readStartupSettings(); };
    Settings::setValue(setting::Engine, QStringLiteral("postgres"));
    w.startupSequence();
    EXPECT_EQ(w.st_1->text(), QStringLiteral("无法连接数据库服务器，\n请先进行数据库配置！"));
    EXPECT_TRUE(shown(w.st_1));
    EXPECT_TRUE(loginControlsHidden());
    EXPECT_TRUE(m_messages.shown().empty());
    // The test stored the engine alone, so the name read back here is the default and not a value
    // the test put in.
    EXPECT_EQ(Settings::text(setting::Database), QStringLiteral("ruvo"));
    EXPECT_TRUE(core::app().odbc_name.isEmpty());
    EXPECT_FALSE(w.timer.isActive());
}

// Settings that cannot be deciphered: the notice says so; nothing is connected.
TEST_P(LoginWindowTest, UndecipherableAccountIsSaid)
{
    auto &w = *m_window;
    w.settingsSource = [] { return readStartupSettings(); };
    Settings::setValue(setting::Engine, QStringLiteral("postgres"));
    // A server name has to be there, or start-up would end at the notice for missing settings, as
    // in NoServerConfigured, before it came to the account.
    Settings::setValue(setting::ServerName, QStringLiteral("127.0.0.1"));
    // The account is normally stored as the output of cipher::encipher(); plain text in its place
    // cannot be deciphered.
    Settings::setValue(setting::User, QStringLiteral("not enciphered"));
    w.startupSequence();
    EXPECT_EQ(w.st_1->text(), QStringLiteral("设置文件中的数据库帐号或密码无法解密（文件已损坏或密钥已更改），\n"
                                            "请按“数据库配置”重新设置数据库连接。"));
    EXPECT_TRUE(loginControlsHidden());
    EXPECT_TRUE(m_messages.shown().empty());
}

// The server's own refusal is told as what it is, with what to do: a
// server (or account) whose connections are full is no fault of the
// settings, and neither is a database that is not there.
TEST_P(LoginWindowTest, TheServersRefusalIsSaid)
{
    if (!isPostgres())
        GTEST_SKIP() << "the embedded database has no server to refuse";
    // A connection limit of 0 makes PostgreSQL refuse every login of this ordinary role as over
    // the limit, which gives the "full" answer without using up real connections. Roles belong to
    // the whole server and not to one database, so one left by an interrupted run is dropped
    // first.
    db().exec(QStringLiteral("DROP ROLE IF EXISTS ruvo_full"));
    db().exec(QStringLiteral("CREATE ROLE ruvo_full LOGIN CONNECTION LIMIT 0"));
    // The login attempt comes from another session, which sees the role only after the commit.
    ASSERT_TRUE(db().commit());
    // Each case starts from settings that work and spoils one field, so the notice can only come
    // from that field.
    struct Case {
        const char *what;
        std::function<void(db::ConnectionSettings &)> change;
        const char *notice;
    };
    const Case cases[] = {
        {"full", [](db::ConnectionSettings &c) { c.user = QStringLiteral("ruvo_full"); },
         "数据库服务器的连接已满，请稍后再试！\n如果经常出现，请数据库管理员增加服务器的连接数。"},
        {"no such database", [](db::ConnectionSettings &c) { c.database = QStringLiteral("ruvo_no_such_database"); },
         "数据库服务器上没有所设置的数据库，\n请按“数据库配置”检查数据库名称！"},
        {"no such account", [](db::ConnectionSettings &c) { c.user = QStringLiteral("ruvo_no_such_role"); },
         "数据库服务器拒绝了数据库帐号或密码，\n请按“数据库配置”检查帐号和密码！"},
    };
    auto &w = *m_window;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The hook holds the loop's case by reference, so it may run only within this round; the
        // call of startupSequence() below does that.
        w.settingsSource = [&] {
            StartupSettings s;
            s.connection = db().settings();
            c.change(s.connection);
            s.serverText = s.connection.servername;
            s.configured = true;
            return s;
        };
        w.startupSequence();
        EXPECT_EQ(w.st_1->text(), QString::fromUtf8(c.notice)) << sqlca().sqlerrtext.toStdString();
        EXPECT_TRUE(loginControlsHidden());
        EXPECT_FALSE(sqlca().isConnected());
    }
    // The refused attempts left the application's connection closed. It is opened again so that
    // the role can be dropped, since the role would otherwise stay on the server after the test.
    ASSERT_TRUE(sqlca().connect(db().settings()));
    db().exec(QStringLiteral("DROP ROLE ruvo_full"));
    ASSERT_TRUE(db().commit());
}

// A long sentence about the settings (a settings file under a deep folder,
// an engine name of many characters) breaks into lines: the window stays
// within the screen, 退出 on it, the sentence whole.
TEST_P(LoginWindowTest, ALongSettingsSentenceKeepsTheWindowOnTheScreen)
{
    auto &w = *m_window;
    w.settingsSource = [] { return readStartupSettings(); };
    // An unknown engine name with hyphens but no blanks, so wrapping cannot count on blanks
    // between words. The last character takes two UTF-16 units in a QString, so a break counted in
    // units could cut it in half.
    Settings::setValue(setting::Engine, QStringLiteral("postgresql-server-on-the-provincial-examination-authority-host-𠀀"));
    w.startupSequence();
    // Qt delivers layout changes as posted events; the sizes below are final only after these have
    // been handled.
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.st_1->text().contains(QStringLiteral("无法识别")));
    const QRect screen = w.screen()->availableGeometry();
    EXPECT_LE(w.frameGeometry().width(), screen.width());
    EXPECT_LE(w.height(), screen.height());
    // mapTo() turns the button's corner into window coordinates, because its own position is
    // relative to its parent widget. The window must hold the whole rectangle, not just the
    // corner.
    const QRect exit(w.uo_3->mapTo(&w, QPoint(0, 0)), w.uo_3->size());
    EXPECT_TRUE(w.rect().contains(exit)) << "退出 inside the window";
    EXPECT_TRUE(shown(w.uo_3));
    // Every line of the sentence shows in the label's width.
    EXPECT_GE(w.st_1->height(), w.st_1->heightForWidth(w.st_1->width()));
    EXPECT_LE(w.st_1->width(), w.width());
}

// Each engine is made to fail in its own way, and the notice depends on which it was. In both
// cases the failure shows in the notice only, without a message box.
TEST_P(LoginWindowTest, FailedConnection)
{
    auto &w = *m_window;
    w.settingsSource = [this] {
        StartupSettings s;
        s.connection = db().settings();
        // On PostgreSQL the port is one where no server is expected to listen. On the embedded
        // engine the folder is missing, because SQLite would simply create a missing file in a
        // folder that exists.
        if (isPostgres())
            s.connection.servername = QStringLiteral("127.0.0.1:1");
        else
            s.connection.database = QDir::tempPath() + QStringLiteral("/no/such/folder/x.db");
        s.serverText = QStringLiteral("badhost");
        s.configured = true;
        return s;
    };
    w.startupSequence();
    // A server that does not answer is said as such; an embedded file that
    // cannot be opened sends the user to the settings.
    EXPECT_EQ(w.st_1->text(), isPostgres() ? QStringLiteral("数据库服务器没有响应（服务器未启动、地址或端口不对，或网络不通），\n"
                                                            "请检查网络，或按“数据库配置”检查服务器地址！")
                                           : QStringLiteral("无法连接数据库服务器，\n请先进行数据库配置！"));
    EXPECT_TRUE(loginControlsHidden());
    EXPECT_TRUE(m_messages.shown().empty());
    // The name is set although the connection failed. PostgreSQL shows serverText and not the
    // address really used, giving "badhost/" and the database name; the embedded engine shows the
    // file path alone.
    EXPECT_EQ(core::app().odbc_name, isPostgres() ? QStringLiteral("badhost/") + db().settings().database
                                                   : QDir::toNativeSeparators(QDir::tempPath() + QStringLiteral("/no/such/folder/x.db")));
    EXPECT_FALSE(sqlca().isConnected());
}

// The ordinary start: the notice gives way to the login form, and the list holds the one
// administrator.
TEST_P(LoginWindowTest, ConnectedWindowOffersTheAdministrator)
{
    auto &w = *m_window;
    w.startupSequence();
    EXPECT_TRUE(loginControlsShown());
    EXPECT_FALSE(shown(w.st_1));
    EXPECT_EQ(users(), QStringList{QStringLiteral("00 系统管理员")});
    // A combo box selects its first entry by itself when it is filled, so the window has to clear
    // the selection. Without that, the administrator would stand there as if chosen.
    EXPECT_EQ(w.ddlb_3->currentIndex(), -1) << "no user chosen yet";
    EXPECT_EQ(core::app().odbc_name, isPostgres() ? QStringLiteral("srv1/") + db().settings().database
                                                   : QDir::toNativeSeparators(db().settings().database))
        << "the status bar names the database in use";
    EXPECT_EQ(core::app().my_xskqdm, QStringLiteral("000000"));
    EXPECT_FALSE(sqlca().inTransaction()) << "the start-up commits";
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_xskq")).toInt(), 1);
}

// Three presses of the enter button, in order: no user, wrong password, right password. The
// messages add up over the test, hence the sizes 1, 2 and 3, and both counters stay at 0 until the
// last press.
TEST_P(LoginWindowTest, AdministratorLogsInWithTheDefaultPassword)
{
    auto &w = *m_window;
    w.startupSequence();
    // No user chosen.
    testsupport::press(w.uo_1);
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last()->text, QStringLiteral("请选择进入本系统的用户！"));
    EXPECT_EQ(m_messages.last()->title, QStringLiteral("星衡 V3.22"));
    EXPECT_EQ(m_messages.last()->icon, platform::Icon::Information);
    EXPECT_EQ(m_framesOpened, 0);

    choose(QStringLiteral("00 系统管理员"));
    // The right password with one blank behind it. It must be refused, so the typed text is
    // compared without trimming.
    w.sle_2->setText(QStringLiteral("90615273 "));
    testsupport::press(w.uo_1);
    ASSERT_EQ(m_messages.shown().size(), 2u);
    EXPECT_EQ(m_messages.last()->text, QStringLiteral("密码错误！"));
    EXPECT_EQ(m_messages.last()->icon, platform::Icon::StopSign);
    EXPECT_EQ(w.sle_2->text(), QStringLiteral("90615273 ")) << "the typed password stays";
    EXPECT_TRUE(w.isVisible());

    EXPECT_EQ(m_passwordChanges, 0);

    // The default password works once more, says so and asks for a new one at once.
    w.sle_2->setText(QStringLiteral("90615273"));
    testsupport::press(w.uo_1);
    ASSERT_EQ(m_messages.shown().size(), 3u);
    EXPECT_EQ(m_messages.last()->text, QStringLiteral("您使用的是默认密码，为了数据安全，请立即修改密码！"));
    EXPECT_EQ(m_messages.last()->icon, platform::Icon::Exclamation);
    EXPECT_EQ(m_passwordChanges, 1);
    EXPECT_EQ(m_framesOpened, 1);
    EXPECT_FALSE(w.isVisible()) << "the login window closes";
    // The type is 1 for a user of the authority and 2 for a unit, as UnitUserAndTheTypeSwitch
    // shows. The code and the name are the two halves of the list entry, which joins them with a
    // blank.
    EXPECT_EQ(core::app().yh_lx, 1);
    EXPECT_EQ(core::app().cz_bh, QStringLiteral("00"));
    EXPECT_EQ(core::app().cz_xm, QStringLiteral("系统管理员"));
}

// Runs the login through to the real main frame instead of the counting hook. Each case builds its
// own w_login, borrows only the settings from the fixture's window and leaves openPasswordChange
// alone, so the password window really opens.
TEST_P(LoginWindowTest, FirstLoginReachesTheFrameWithTheRoleMenu)
{
    // The row holds the hash of the unit's password, while the cases below type the plain text.
    db().exec(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm, zt, gzdw_password) VALUES (?, ?, '1', '1', ?)"),
              {QStringLiteral("430100001"), QStringLiteral("第一中学"), core::passwords::hash(QStringLiteral("school99"), 1000)});
    db().commit();
    struct Case {
        int type;
        const char *user, *password;
        core::RoleMenu menu;
        const char *name;
        const char *defaultPassword; // the setting, when set
        bool changeAsked;            // the notice and w_xgmm in the frame
    };
    // The notice appears when the typed password equals the default in force, which is the
    // built-in one while the setting is absent. In the second case the setting names another
    // default, so the administrator's unchanged password passes without notice; in the fourth the
    // setting equals the unit's own password, so the unit is asked to change it.
    const Case cases[] = {
        {0, "00 系统管理员", "90615273", core::RoleMenu::Administrator, "用户：系统管理员", nullptr, true},
        {0, "00 系统管理员", "90615273", core::RoleMenu::Administrator, "用户：系统管理员", "abc12345", false},
        {1, "430100001 第一中学", "school99", core::RoleMenu::Unit, "用户：第一中学", nullptr, false},
        {1, "430100001 第一中学", "school99", core::RoleMenu::Unit, "用户：第一中学", "school99", true},
    };
    // Done before the logins, because the password window w_xgmm is looked up by its name in the
    // registry.
    core::dialogs::registerWindows();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + (c.defaultPassword ? c.defaultPassword : ""));
        if (c.defaultPassword)
            Settings::setValue(setting::DefaultPassword, QString::fromUtf8(c.defaultPassword));
        else
            Settings::remove(setting::DefaultPassword);
        m_messages.clear();
        // Messages and application state are cleared for each case, so that the names and counts
        // checked below come from this login and not from the one before.
        core::app().reset();
        w_login login;
        login.settingsSource = m_window->settingsSource;
        login.openFrame = [] { // the frame as the client sets it up: its sheets open in it
            core::WindowRegistry::instance().setMdiArea(core::frame::openMainFrame()->mdi_1);
        };
        login.openWindow();
        login.startupSequence();
        if (c.type == 1) {
            login.ddlb_2->setCurrentIndex(1);
            emit login.ddlb_2->activated(1);
        }
        login.ddlb_3->setCurrentIndex(login.ddlb_3->findText(QString::fromUtf8(c.user)));
        login.sle_2->setText(QString::fromUtf8(c.password));
        testsupport::press(login.uo_1);
        auto *frame = core::frame::w_main::instance();
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_FALSE(login.isVisible());
        EXPECT_EQ(frame->roleMenu(), c.menu);
        EXPECT_EQ(frame->uo_statusbar->of_gettext(1), QString::fromUtf8(c.name));
        EXPECT_EQ(frame->uo_statusbar->of_gettext(2), QStringLiteral("数据库：") + core::app().odbc_name);
        EXPECT_FALSE(core::app().odbc_name.isEmpty());
        EXPECT_EQ(m_messages.shown().size(), c.changeAsked ? 1u : 0u);
        QWidget *change = core::WindowRegistry::instance().openWindow(QStringLiteral("w_xgmm"));
        EXPECT_EQ(change != nullptr, c.changeAsked);
        if (change)
            EXPECT_TRUE(change->isVisible());
        frame->close();
        // Qt carries out deferred deletes from a running event loop, which this test does not
        // enter, so they are delivered by hand. A frame deleted that way is gone before the next
        // case asks for w_main::instance().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Settings::remove(setting::DefaultPassword);
}

// Switching the type rebuilds the list with the units alone, clears the selection and empties the
// password, so nothing typed for one type is carried over to the other.
TEST_P(LoginWindowTest, UnitUserAndTheTypeSwitch)
{
    db().exec(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm, zt, gzdw_password) VALUES (?, ?, '1', '1', ?)"),
              {QStringLiteral("430100001"), QStringLiteral("第一中学"), core::passwords::hash(QStringLiteral("school99"), 1000)});
    db().commit();
    auto &w = *m_window;
    w.startupSequence();
    w.sle_2->setText(QStringLiteral("typed"));
    chooseType(1);
    EXPECT_TRUE(w.sle_2->text().isEmpty()) << "a new type empties the password";
    EXPECT_EQ(users(), QStringList{QStringLiteral("430100001 第一中学")});
    EXPECT_EQ(w.ddlb_3->currentIndex(), -1);

    choose(QStringLiteral("430100001 第一中学"));
    // Differs from the stored password only in the capital S, so the comparison must heed upper
    // and lower case.
    w.sle_2->setText(QStringLiteral("School99"));
    // The focus is first moved away to the exit button; otherwise the check below could pass
    // merely because it had never left the password field.
    w.uo_3->setFocus();
    testsupport::press(w.uo_1);
    EXPECT_EQ(m_messages.last()->text, QStringLiteral("密码错误！"));
    EXPECT_EQ(w.focusWidget(), w.sle_2) << "a unit's wrong password puts the focus in the password field";

    w.sle_2->setText(QStringLiteral("school99"));
    testsupport::press(w.uo_1);
    EXPECT_EQ(m_framesOpened, 1);
    EXPECT_EQ(core::app().yh_lx, 2);
    EXPECT_EQ(core::app().cz_bh, QStringLiteral("430100001"));
    EXPECT_EQ(core::app().cz_xm, QStringLiteral("第一中学"));
}

// The table disappears only after a good start, so the failure comes from listing the units. Just
// t_gzdw is missing here and the engine's error is shown; with t_xskq_gly gone as well, as in the
// next test, the set-up sentence appears instead.
TEST_P(LoginWindowTest, DatabaseErrorWhileListingClosesTheWindow)
{
    auto &w = *m_window;
    w.startupSequence();
    db().exec(QStringLiteral("DROP TABLE t_gzdw"));
    db().commit();
    chooseType(1);
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last()->title, QStringLiteral("数据库错误"));
    EXPECT_TRUE(m_messages.last()->text.startsWith(QStringLiteral("错误号：")));
    EXPECT_FALSE(w.isVisible());
}

// A server whose database has not been set up holds no table of the
// system: a sentence says so and how to set it up, not the engine's error.
TEST_P(LoginWindowTest, ADatabaseNotSetUpIsNamedWithHowToSetItUp)
{
    auto &w = *m_window;
    w.startupSequence();
    db().exec(QStringLiteral("DROP TABLE t_xskq_gly"));
    db().exec(QStringLiteral("DROP TABLE t_gzdw"));
    db().commit();
    for (const int index : {1, 0}) { // units, the authority's users
        SCOPED_TRACE(index);
        const size_t before = m_messages.shown().size();
        // The first round closes the window. Without showing it again, the check for a closed
        // window in the second round would pass whatever happened.
        w.show();
        chooseType(index);
        ASSERT_EQ(m_messages.shown().size(), before + 1);
        EXPECT_EQ(m_messages.last()->text, QString::fromUtf16(core::login::NotSetUpText));
        EXPECT_TRUE(m_messages.last()->text.contains(QStringLiteral("ruvo --setup-database")));
        EXPECT_FALSE(w.isVisible());
    }
}

// The settings dialog reports back through lj: left at 0 it changes nothing, set to 1 it starts
// the timer that runs the start-up sequence again.
TEST_P(LoginWindowTest, SavedSettingsConnectAgainAfterHalfASecond)
{
    auto &w = *m_window;
    w.startupSequence();
    w.openSettings = [](w_login &) {}; // closed without saving
    testsupport::press(w.uo_2);
    EXPECT_EQ(w.lj, 0);
    EXPECT_FALSE(w.timer.isActive());

    w.openSettings = [](w_login &login) { login.lj = 1; };
    testsupport::press(w.uo_2);
    EXPECT_TRUE(w.timer.isActive());
    EXPECT_EQ(w.timer.interval(), 500);
    // The sequence then runs again and rebuilds the list.
    w.sle_2->setText(QStringLiteral("x"));
    // Called directly instead of waiting the 500 ms. The sequence must also stop the timer, or it
    // would run a second time on its own.
    w.startupSequence();
    EXPECT_FALSE(w.timer.isActive());
    EXPECT_TRUE(w.sle_2->text().isEmpty());
    EXPECT_EQ(users(), QStringList{QStringLiteral("00 系统管理员")});
}

// An update that is accepted ends the login: the updater is started once, the window closes, and
// the sequence stops before it shows the form or loads the users.
TEST_P(LoginWindowTest, NewerVersionHandedToTheUpdater)
{
    // As a number 3.230 is greater than the 3.22 of this window; the trailing zero makes no
    // difference.
    db().exec(QStringLiteral("INSERT INTO t_file (filename, ver) VALUES ('ruvo', ?)"),
              {QVariant::fromValue(*db::Decimal::parse(QStringLiteral("3.230")))});
    db().commit();
    QTemporaryDir dir;
    auto &w = *m_window;
    w.updater.program = dir.filePath(QStringLiteral("ruvo_update"));
    {
        // The file is empty and is not run, since the start hook below stands in for that. It only
        // gives the program path something that exists and is executable.
        QFile f(w.updater.program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    int started = 0;
    // Counts the call and, because the count is then above 0, reports success, unlike the hook
    // from SetUp().
    w.updater.start = [&started](const QString &, const QString &) { return ++started > 0; };
    // The answer has to be scripted beforehand, because the question is put while
    // startupSequence() is running.
    m_messages.answerYes();
    w.startupSequence();
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(loginControlsHidden());
    EXPECT_EQ(w.ddlb_3->count(), 0) << "the user list is not loaded";
}

TEST_P(LoginWindowTest, ExitDisconnects)
{
    auto &w = *m_window;
    w.startupSequence();
    // Makes sure there is a connection to close; without it the check after the press would prove
    // nothing.
    ASSERT_TRUE(sqlca().isConnected());
    testsupport::press(w.uo_3);
    EXPECT_FALSE(sqlca().isConnected());
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(m_messages.shown().empty());
}

TEST_P(LoginWindowTest, EnterAndArrowsMoveTheFocus)
{
    auto &w = *m_window;
    w.startupSequence();
    // A widget gets the real keyboard focus only in the active window, and the desktop may not
    // activate one during a test run.
    QApplication::setActiveWindow(&w);
    w.ddlb_2->setFocus();
    QTest::keyClick(w.ddlb_2, Qt::Key_Return);
    EXPECT_EQ(w.focusWidget(), w.ddlb_3);
    // Up and Down would normally change a combo box's selection. Here they must move the focus
    // between the fields, while a letter key, tried further down, leaves it where it is.
    QTest::keyClick(w.ddlb_3, Qt::Key_Up);
    EXPECT_EQ(w.focusWidget(), w.ddlb_2);
    QTest::keyClick(w.ddlb_2, Qt::Key_Down);
    EXPECT_EQ(w.focusWidget(), w.ddlb_3);
    QTest::keyClick(w.ddlb_3, Qt::Key_A);
    EXPECT_EQ(w.focusWidget(), w.ddlb_3);
    // Enter in the password field, the last field, presses the enter button.
    choose(QStringLiteral("00 系统管理员"));
    w.sle_2->setFocus();
    w.sle_2->setText(QStringLiteral("90615273"));
    QTest::keyClick(w.sle_2, Qt::Key_Return);
    // Delivers whatever the key press posted, so that a queued press of the button has taken
    // effect before the counter is read.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(m_framesOpened, 1);
}

RUVO_DB_TEST_SUITE(LoginWindowTest);
