// Choosing items: windows open once and come forward, missing windows do
// nothing, the guards, the help line in the status bar, the empty menu,
// printer set-up, help and exit.
#include "FrameFixture.h"

#include "menus/FrameMenu.h"
#include "menus/Guards.h"
#include "menus/Help.h"
#include "menus/Pictures.h"
#include "platform/AppPrinter.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QUrl>

using namespace menus;
using menustest::FrameTest;

namespace {

// Chooses menu items by triggering the action that FrameMenu::action finds by name, then checks
// what came of it: sheets in the area, the fixture's creation counts, message boxes, help lines or
// calls to a replaced handler. The handlers for log output, printer set-up and file URLs belong to
// the whole process, so a test that installs one takes it out again. Tests that send keys activate
// the frame first, because shortcuts need an active window. The guard and shortcut code tests call
// plain functions and need no frame.
QStringList logged;

// A Qt message handler is a plain function pointer and cannot capture anything, which is why the
// lines go to a list at file scope.
void recordMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    logged << message;
}

} // namespace

TEST_F(FrameTest, AnItemWhoseWindowIsMissingDoesNothingButLog)
{
    FrameMenu *menu = buildMenu(Role::Administrator, &frame, area);
    platform::ScriptedMessages messages;
    logged.clear();
    // Installed just around the trigger, so the count of one below covers the choice alone and not
    // the building of the menu.
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    // This test registers no w_rydp_jk, so the item asks for a window class the registry does not
    // know.
    menu->action(QStringLiteral("m_随机调配监考员"))->trigger();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(area->subWindowList().isEmpty());
    EXPECT_TRUE(messages.shown().empty());
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().contains(QStringLiteral("w_rydp_jk")));
}

TEST_F(FrameTest, AnItemOpensItsWindowOnceAndBringsItForwardAfterwards)
{
    FrameMenu *menu = buildMenu(Role::Finance, &frame, area);
    registerSheet(QStringLiteral("w_ksjh"), QStringLiteral("管理考试任务"));
    registerSheet(QStringLiteral("w_kcsz"), QStringLiteral("设置考点和考场"));
    QAction *plans = menu->action(QStringLiteral("m_考试计划管理"));
    plans->trigger();
    QMdiSubWindow *first = area->activeSubWindow();
    ASSERT_NE(first, nullptr);
    // Opens a second sheet so that the first one is no longer active.
    menu->action(QStringLiteral("m_7"))->trigger();
    EXPECT_NE(area->activeSubWindow(), first);
    // The first sheet is now both behind and minimized, so choosing its item again has to restore
    // it as well as activate it.
    first->showMinimized();

    plans->trigger();
    // The count rises each time the registered factory runs; 1 after two choices shows that the
    // second reused the sheet.
    EXPECT_EQ(created.value(QStringLiteral("w_ksjh")), 1);
    EXPECT_EQ(area->activeSubWindow(), first);
    EXPECT_FALSE(first->isMinimized());
    EXPECT_EQ(openTitles().size(), 2);
}

TEST_F(FrameTest, TheTwoBadgeItemsOpenDifferentWindows)
{
    FrameMenu *menu = buildMenu(Role::Authority, &frame, area);
    registerSheet(QStringLiteral("w_ksry_gzz_tq"), QStringLiteral("打印工作证 (提前)"));
    registerSheet(QStringLiteral("w_ksry_gzz"), QStringLiteral("打印工作证"));
    // Both items show the text 打印工作证, and only the trailing 0 in the name tells them apart, so a
    // lookup or a command keyed on the text could open the wrong window.
    menu->action(QStringLiteral("m_打印工作证0"))->trigger();
    EXPECT_EQ(created.value(QStringLiteral("w_ksry_gzz_tq")), 1);
    EXPECT_EQ(created.value(QStringLiteral("w_ksry_gzz")), 0);
    menu->action(QStringLiteral("m_打印工作证"))->trigger();
    EXPECT_EQ(created.value(QStringLiteral("w_ksry_gzz")), 1);
}

namespace {
// Builds a separate AppState, so the guards can be tried without touching core::app(); fields not
// passed in keep their defaults.
core::AppState operatorState(int yh_lx, const QString &cz_bh, int yh_lx_cw)
{
    core::AppState state;
    state.yh_lx = yh_lx;
    state.cz_bh = cz_bh;
    state.yh_lx_cw = yh_lx_cw;
    return state;
}
} // namespace

TEST(GuardTest, AfterTaxTruthTable)
{
    struct Case {
        int yh_lx;
        QString cz_bh;
        int yh_lx_cw;
        bool allowed;
    };
    // The rows fit one rule: yh_lx_cw of 1 is enough alone, otherwise yh_lx must be 1 and cz_bh
    // exactly "00". So {2, "07", 1} passes and {2, "00", 0} does not. The text is compared whole:
    // "0", an empty string and "00 " with a trailing space are all refused.
    const Case cases[] = {
        {1, QStringLiteral("00"), 0, true},  {1, QStringLiteral("07"), 1, true}, {2, QStringLiteral("07"), 1, true},
        {0, QStringLiteral("00"), 1, true},  {1, QStringLiteral("07"), 0, false}, {2, QStringLiteral("00"), 0, false},
        {0, QStringLiteral("00"), 0, false}, {1, QString(), 0, false},           {1, QStringLiteral("0"), 0, false},
        {1, QStringLiteral("00 "), 0, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(afterTaxAllowed(operatorState(c.yh_lx, c.cz_bh, c.yh_lx_cw)), c.allowed)
            << c.yh_lx << " '" << qPrintable(c.cz_bh) << "' " << c.yh_lx_cw;
}

TEST(GuardTest, CancelArchiveTruthTable)
{
    struct Case {
        int yh_lx;
        QString cz_bh;
        bool allowed;
    };
    // Both conditions must hold here, yh_lx of 1 and cz_bh exactly "00"; "000" is refused like
    // "0". The finance right stays 0 in these rows, and the guarded items test below shows that it
    // does not help.
    const Case cases[] = {
        {1, QStringLiteral("00"), true},   {1, QStringLiteral("01"), false}, {2, QStringLiteral("00"), false},
        {0, QStringLiteral("00"), false},  {1, QString(), false},            {1, QStringLiteral("0"), false},
        {1, QStringLiteral("000"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cancelArchiveAllowed(operatorState(c.yh_lx, c.cz_bh, 0)), c.allowed) << c.yh_lx << " '" << qPrintable(c.cz_bh) << "'";
}

TEST_F(FrameTest, GuardedItemsReadTheOperatorOnEveryChoiceAndRefuseSilently)
{
    FrameMenu *menu = buildMenu(Role::Administrator, &frame, area);
    registerSheet(QStringLiteral("w_kgs"), QStringLiteral("核算税后劳务费"));
    registerSheet(QStringLiteral("w_lwf_sh"), QStringLiteral("发放税后劳务费"));
    registerSheet(QStringLiteral("w_ksjh_qxgd"), QStringLiteral("取消归档"));
    registerSheet(QStringLiteral("w_lwf_kd"), QStringLiteral("核算劳务费"));
    platform::ScriptedMessages messages;

    // A reference to the live state: the changes below must reach the guards without the menu
    // being built again.
    auto &state = core::app();
    state.yh_lx = 1;
    state.cz_bh = QStringLiteral("07");
    state.yh_lx_cw = 0;
    // 核算劳务费 has no guard and serves as the control: it opens, which shows that the triggers work
    // and that the other three were refused.
    for (const char16_t *name : {u"m_发放税后劳务费", u"m_发放税后劳务费0", u"m_取消归档", u"m_核算劳务费"})
        menu->action(QString::fromUtf16(name))->trigger();
    EXPECT_EQ(openTitles(), QStringList{QStringLiteral("核算劳务费")});
    EXPECT_TRUE(messages.shown().empty());

    state.yh_lx_cw = 1; // the finance right opens the after-tax windows, not the archive cancel
    for (const char16_t *name : {u"m_发放税后劳务费", u"m_发放税后劳务费0", u"m_取消归档"})
        menu->action(QString::fromUtf16(name))->trigger();
    EXPECT_EQ(created.value(QStringLiteral("w_kgs")), 1);
    EXPECT_EQ(created.value(QStringLiteral("w_lwf_sh")), 1);
    EXPECT_EQ(created.value(QStringLiteral("w_ksjh_qxgd")), 0);

    // yh_lx is still 1, so changing cz_bh from "07" to "00" completes the condition for cancelling
    // an archive.
    state.cz_bh = QStringLiteral("00");
    menu->action(QStringLiteral("m_取消归档"))->trigger();
    EXPECT_EQ(created.value(QStringLiteral("w_ksjh_qxgd")), 1);
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(FrameTest, HighlightedItemShowsItsOwnHelpLine)
{
    struct Case {
        Role role;
        const char16_t *item;
        QString help;
    };
    // The same item can have different help in different roles, as 修改密码 does for Authority and
    // Unit. The row with an empty QString matters too: an item without help must still send one
    // signal, with empty text, so that the line of the item before it does not stay.
    const Case cases[] = {
        {Role::Administrator, u"m_打印工作证0", QStringLiteral("未公布调配结果前，提前打印工作证")},
        {Role::Administrator, u"m_打印工作证", QStringLiteral("打印带照片的考试工作人员工作证牌")},
        {Role::Administrator, u"m_6",
         QStringLiteral("以指定的文件名在数据库服务器端备份数据库(连接数据库的帐户为sa时，可以进行本操作)")},
        {Role::Administrator, u"m_选聘", QStringLiteral("为某项考试选聘主考、副主考、监考员等工作人员")},
        {Role::Authority, u"m_修改密码", QStringLiteral("修改用户进入本系统的密码，默认密码为“90615273”")},
        {Role::Unit, u"m_修改密码", QStringLiteral("修改用户进入本系统的密码")},
        {Role::Unit, u"m_短信群发管理", QString()},
        {Role::Finance, u"m_关于本系统", QStringLiteral("软件版权信息")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.item).toStdString());
        FrameMenu *menu = buildMenu(c.role, &frame, area);
        // Made after the build and anew for each case, so the single signal expected below can
        // come only from the highlighting.
        QSignalSpy spy(menu, &FrameMenu::helpTextChanged);
        QAction *action = menu->action(QString::fromUtf16(c.item));
        ASSERT_NE(action, nullptr);
        frame.statusBar()->showMessage(QStringLiteral("idle"));
        QMenu *holder = nullptr;
        // Looks for the menu that holds the action as an entry. A menu whose own menuAction is
        // this action is the submenu it opens, and highlighting inside that one would test
        // something else.
        for (QObject *object : action->associatedObjects())
            if (auto *m = qobject_cast<QMenu *>(object); m && m->menuAction() != action)
                holder = m;
        ASSERT_NE(holder, nullptr);
        holder->setActiveAction(action);
        ASSERT_EQ(spy.size(), 1);
        EXPECT_EQ(spy.first().first().toString(), c.help);
        EXPECT_EQ(action->statusTip(), c.help);
    }
}

TEST_F(FrameTest, HelpLinesNameTheDefaultPasswordOfTheSettings)
{
    // Has to be set before the build, because the help texts are made then.
    platform::Settings::setValue(platform::setting::DefaultPassword, QStringLiteral("abc12345"));
    FrameMenu *menu = buildMenu(Role::Administrator, &frame, area);
    // Removed before the checks on purpose: the tips keep the password read during the build, and
    // a later change of the setting shows only in a menu built after it.
    platform::Settings::remove(platform::setting::DefaultPassword);
    EXPECT_EQ(menu->action(QStringLiteral("m_修改密码"))->statusTip(),
              QStringLiteral("修改用户进入本系统的密码，默认密码为“abc12345”"));
    EXPECT_EQ(menu->action(QStringLiteral("m_密码初始化"))->statusTip(),
              QStringLiteral("将下级考区或学校（单位）的密码初始化为“abc12345”"));
}

TEST_F(FrameTest, HelpLineReachesTheFrameStatusBarWhileTheMenuIsOpen)
{
    frame.statusBar()->showMessage(QStringLiteral("idle"));
    FrameMenu *menu = buildMenu(Role::Administrator, &frame, area);
    QApplication::setActiveWindow(&frame);
    QCoreApplication::processEvents(); // the new menu bar is shown
    QMenu *fees = menu->action(QStringLiteral("m_考试劳务费管理"))->menu();
    // Opens the menu through the menu bar, as a user would, so the help line has to travel the
    // whole way to the status bar.
    frame.menuBar()->setActiveAction(fees->menuAction());
    QAction *item = menu->action(QStringLiteral("m_审核劳务费"));
    fees->setActiveAction(item);
    EXPECT_EQ(frame.statusBar()->currentMessage(), item->statusTip());
    // Without this, an item with no help and an empty status bar would also compare equal.
    EXPECT_FALSE(item->statusTip().isEmpty());
    // Closes the popup, which would otherwise stay open and take the input.
    fees->hide();
}

TEST_F(FrameTest, EmptyMenuWhileASheetThatTakesItIsActive)
{
    FrameMenu *menu = buildMenu(Role::Administrator, &frame, area);
    // The rule is passed in by the caller; here it goes by the sheet's title, so the test does not
    // depend on core::changeMenu.
    menu->followActiveSheet([](QMdiSubWindow *sheet) {
        return sheet->windowTitle() == QStringLiteral("清除数据库");
    });
    openSheet(QStringLiteral("w_ksjh"), QStringLiteral("管理考试任务"));
    EXPECT_FALSE(menu->isEmpty());
    openSheet(QStringLiteral("w_clear"), QStringLiteral("清除数据库"));
    EXPECT_TRUE(menu->isEmpty());
    // The entries stay in the menu bar and are only hidden, which lets the role menu return
    // without a new build.
    for (QAction *entry : frame.menuBar()->actions())
        EXPECT_FALSE(entry->isVisible());
    EXPECT_FALSE(menu->toolBar()->isVisibleTo(&frame));
    // A disabled action also ignores its shortcut, so F1 does nothing while the empty menu shows.
    EXPECT_FALSE(menu->action(QStringLiteral("m_系统帮助"))->isEnabled());

    // With just two sheets open, the next one is the sheet that does not take the empty menu.
    area->activateNextSubWindow();
    EXPECT_FALSE(menu->isEmpty());
    EXPECT_TRUE(menu->toolBar()->isVisibleTo(&frame));
    EXPECT_TRUE(menu->action(QStringLiteral("m_系统帮助"))->isEnabled());
}

TEST(ShortcutTest, StoredCodesDecodeAsTheirLabelsSay)
{
    // The expected values fit a key number plus an amount for the modifier: 336 is 256 + 80, the
    // code of P, and 321 is 256 + 65, the code of A, both with Ctrl. 627 is 512 + 115 with Alt,
    // where 115 is F4 counted up from 112 for F1. Zero means no shortcut.
    EXPECT_EQ(shortcutFromCode(336), QKeySequence(QStringLiteral("Ctrl+P")));
    EXPECT_EQ(shortcutFromCode(627), QKeySequence(QStringLiteral("Alt+F4")));
    EXPECT_EQ(shortcutFromCode(112), QKeySequence(QStringLiteral("F1")));
    EXPECT_EQ(shortcutFromCode(321), QKeySequence(QStringLiteral("Ctrl+A")));
    EXPECT_TRUE(shortcutFromCode(0).isEmpty());
}

TEST_F(FrameTest, PrinterSetUpEditsTheOneApplicationPrinter)
{
    FrameMenu *menu = buildMenu(Role::Unit, &frame, area);
    int shown = 0;
    QPrinter *edited = nullptr;
    // Takes the place of the real dialog, which would wait for a user, and returns the one
    // installed before so that it can be put back.
    const auto previous = platform::installPrinterSetupDialog([&](QPrinter &printer, QWidget *parent) {
        ++shown;
        edited = &printer;
        EXPECT_EQ(parent, &frame);
        printer.setPageOrientation(QPageLayout::Landscape);
        return true;
    });
    menu->action(QStringLiteral("m_设置打印机"))->trigger();
    platform::installPrinterSetupDialog(previous);
    EXPECT_EQ(shown, 1);
    // Compares addresses: the dialog must get the shared printer itself, since settings made on a
    // copy would be lost to later print jobs.
    EXPECT_EQ(edited, &platform::applicationPrinter());
    EXPECT_EQ(platform::applicationPrinter().pageLayout().orientation(), QPageLayout::Landscape);
    // The printer is shared by the whole process, so the orientation is put back for the tests
    // that follow.
    platform::applicationPrinter().setPageOrientation(QPageLayout::Portrait);
}

TEST_F(FrameTest, ShortcutsWorkWhileASheetHasTheFocus)
{
    buildMenu(Role::Authority, &frame, area);
    QApplication::setActiveWindow(&frame);
    QCoreApplication::processEvents();
    QWidget *sheet = openSheet(QStringLiteral("w_xskq"), QStringLiteral("考试管理机构信息"));
    // The key goes to a child of the sheet, not to the frame, so the shortcut must work from
    // inside the sheet area.
    auto *edit = new QLineEdit(sheet);
    edit->show();
    edit->setFocus();
    int shown = 0;
    const auto previous = platform::installPrinterSetupDialog([&](QPrinter &, QWidget *) {
        ++shown;
        return false;
    });
    QTest::keyClick(edit, Qt::Key_P, Qt::ControlModifier);
    platform::installPrinterSetupDialog(previous);
    EXPECT_EQ(shown, 1);
}

TEST_F(FrameTest, CtrlAOpensTheAboutBoxEvenInATextField)
{
    buildMenu(Role::Unit, &frame, area);
    QApplication::setActiveWindow(&frame);
    QCoreApplication::processEvents();
    QWidget *sheet = openSheet(QStringLiteral("w_gzdw"), QStringLiteral("学校(单位)管理"));
    auto *edit = new QLineEdit(QStringLiteral("文字"), sheet);
    edit->show();
    edit->setFocus();
    // Starts with nothing selected, so that a selection found later could come only from the key
    // press.
    edit->deselect();
    registerSheet(QStringLiteral("w_about"), QStringLiteral("关于本系统"));
    // A QLineEdit normally claims Ctrl+A for selecting all its text, so the menu has to get the
    // key before the field does.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(created.value(QStringLiteral("w_about")), 1);
    EXPECT_FALSE(edit->hasSelectedText());
    // Pressed again while the about box is open, it brings the same sheet forward.
    area->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(sheet->parentWidget()));
    // Opening the about box moved the focus, and the second key press must start from the text
    // field again.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(created.value(QStringLiteral("w_about")), 1);
    EXPECT_EQ(area->activeSubWindow()->windowTitle(), QStringLiteral("关于本系统"));
}

// Collects the URLs that QDesktopServices would otherwise hand to the desktop. The handler is
// called by slot name, so the class needs Q_OBJECT and the moc file included at the end.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

TEST_F(FrameTest, HelpOpensTheManualInTheClientFolderWhateverTheWorkingDirectory)
{
    FrameMenu *menu = buildMenu(Role::Finance, &frame, area);
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    QTemporaryDir elsewhere;
    const QString previousDir = QDir::currentPath();
    // A manual path taken relative to the working directory would now point into this empty folder
    // and fail the comparison.
    QDir::setCurrent(elsewhere.path());
    menu->action(QStringLiteral("m_系统帮助"))->trigger();
    // The directory and the handler are put back before the first ASSERT, so a failure there
    // cannot leave them changed for other tests.
    QDir::setCurrent(previousDir);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls.first().toLocalFile(),
              QDir(platform::clientDir()).filePath(QStringLiteral("manual/index.html")));
    EXPECT_EQ(manualContentsPath(), catcher.urls.first().toLocalFile());
}

// When the manual cannot be shown, a message box says where its file is
// (nothing but a line on standard error would otherwise tell).
TEST_F(FrameTest, HelpSaysWhereTheManualIsWhenItCannotBeShown)
{
    platform::ScriptedMessages messages;
    QTemporaryDir elsewhere;
    const QString missing = QDir(elsewhere.path()).filePath(QStringLiteral("manual/index.html"));
    // Nothing was created at this path, so the call must report failure and also explain it in a
    // message box.
    EXPECT_FALSE(showManual(missing));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last()->title, QStringLiteral("系统帮助"));
    EXPECT_EQ(messages.last()->text,
              QStringLiteral("找不到操作手册。\n手册文件应在：") + QDir::toNativeSeparators(missing));

    // A manual that is there and shown says nothing.
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    EXPECT_TRUE(showManual(manualContentsPath()));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(catcher.urls.size(), 1);
    // Still the one message from the missing file; the successful call added none.
    EXPECT_EQ(messages.shown().size(), 1u);
}

TEST_F(FrameTest, ExitClosesTheFrame)
{
    FrameMenu *menu = buildMenu(Role::Authority, &frame, area);
    menu->action(QStringLiteral("m_退出系统"))->trigger();
    // Closing only hides the frame, which is a member of the fixture, so it can still be asked
    // afterwards.
    EXPECT_FALSE(frame.isVisible());
}

#include "ItemCommandTest.moc"
