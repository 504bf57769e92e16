// Every top-level window and dialog of the programs on a 1366×768 screen at
// 100 %, 125 % and 150 %: the client's login (also with the sentence about
// damaged settings), its connection settings, the frame, its dialogs, every
// window of every role's menu and every dialog a press of one of its buttons
// opens right after it opened, the upload tool and the updater (also with
// its sentence about damaged settings). Each window's frame lies on the
// screen (a sheet inside the frame's sheet area), and each button it shows
// lies inside it or on the page it scrolls. CTest runs the test at each
// scale on such a screen (app_tests_fit_at_*); on another screen it is
// skipped.
#include "tests/support/EveryWindow.h"

#include "core/base/Sheet.h"
#include "core/base/w_about.h"
#include "core/base/w_cz.h"
#include "core/dialogs/w_px.h"
#include "core/dialogs/w_xgmm.h"
#include "core/frame/w_main.h"
#include "core/login/w_login.h"
#include "core/settings/w_odbc.h"
#include "update/Release.h"
#include "update/w_update.h"
#include "update/w_zc.h"

#include <QAbstractScrollArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

using namespace everywindow;

// The screen's size in its own pixels, before the display's scale.
QSize physicalSize(const QScreen *screen)
{
    const double dpr = screen->devicePixelRatio();
    return {int(std::lround(screen->geometry().width() * dpr)), int(std::lround(screen->geometry().height() * dpr))};
}

bool isButton(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const core::uo_picbutton *>(w);
}

// The page a scrolling viewport shows of the widgets `w` lies in, the
// innermost one below `window`; null when `w` lies in none.
const QWidget *scrolledPage(const QWidget *w, const QWidget *window)
{
    for (const QWidget *q = w; q && q != window; q = q->parentWidget()) {
        const QWidget *viewport = q->parentWidget();
        const auto *scroller = viewport ? qobject_cast<const QAbstractScrollArea *>(viewport->parentWidget()) : nullptr;
        if (scroller && scroller->viewport() == viewport)
            return q;
    }
    return nullptr;
}

// A part of a compound control (a list's header, a box's arrows, a tab
// bar's scroll buttons): the control places it.
bool isPart(const QWidget *w, const QWidget *window)
{
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView *>(p) || qobject_cast<const QComboBox *>(p) ||
            qobject_cast<const QAbstractSpinBox *>(p) || qobject_cast<const QTabBar *>(p) ||
            qobject_cast<const core::uo_picbutton *>(p))
            return true;
    return false;
}

// What of `window` lies past the room it has (the screen's, or the sheet
// area's for a sheet): its frame, or a button it shows outside itself or
// outside the page it scrolls. Empty when everything lies inside.
QStringList pastTheEdge(const QWidget *window)
{
    QStringList faults;
    const auto *sub = qobject_cast<const QMdiSubWindow *>(window->parentWidget());
    const QRect room = sub ? QRect(QPoint(0, 0), sub->mdiArea()->viewport()->size())
                           : window->screen()->availableGeometry();
    const QRect frame = sub ? sub->geometry() : window->frameGeometry();
    // At a fractional scale the edges of a window that fills the screen
    // round a pixel beyond it.
    if (!room.adjusted(-1, -1, 1, 1).contains(frame))
        faults << QStringLiteral("frame %1x%2 at %3,%4 past %5x%6")
                      .arg(frame.width())
                      .arg(frame.height())
                      .arg(frame.x())
                      .arg(frame.y())
                      .arg(room.width())
                      .arg(room.height());
    for (const QWidget *b : window->findChildren<QWidget *>()) {
        if (!isButton(b) || !b->isVisibleTo(window) || isPart(b, window))
            continue;
        const QWidget *page = scrolledPage(b, window);
        const QWidget *within = page ? page : window;
        const QRect at(b->mapTo(within, QPoint(0, 0)), b->size());
        if (!QRect(QPoint(0, 0), within->size()).contains(at))
            faults << (b->objectName().isEmpty() ? QString::fromLatin1(b->metaObject()->className()) : b->objectName()) +
                          QStringLiteral(" past the edge");
    }
    return faults;
}

class WindowFitTest : public EveryWindowTest {
protected:
    void look(QWidget *window, const QString &where)
    {
        ++looked;
        for (const QString &f : pastTheEdge(window))
            faults << where + QStringLiteral(": ") + f;
        testsupport::SheetArea::savePicture(*window->window(), where);
    }
    // Shows `window` on its own as its program does, looks at it, closes it.
    void lookAlone(QWidget *window, const QString &where, bool maximised = false)
    {
        maximised ? window->showMaximized() : window->show();
        settle();
        look(window, where);
        window->close();
        settle();
    }

    QStringList faults;
    int looked = 0;
};

TEST_P(WindowFitTest, EveryTopLevelWindowFitsTheScreen)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize physical = physicalSize(screen);
    if (std::abs(physical.width() - 1366) > 2 || std::abs(physical.height() - 768) > 2)
        GTEST_SKIP() << "runs on a 1366×768 screen (see app_tests_fit_at_*)";
    const double scale = screen->devicePixelRatio();
    const QString at = QStringLiteral("@%1").arg(int(std::lround(scale * 100)));

    // The login window, with its users and with the sentence about settings
    // it cannot use (a long engine name).
    for (const bool damaged : {false, true}) {
        core::login::w_login window;
        window.settingsSource = [&] {
            core::login::StartupSettings s;
            if (damaged) {
                s.problem = QStringLiteral("设置文件“%1”中的数据库类型“%2”无法识别，请在“数据库配置”中重新设置。")
                                .arg(QStringLiteral("/home/examination-authority-staff/.config/ruvo/kh.ini"),
                                     QStringLiteral("postgresql-server-on-the-provincial-examination-authority-host-𠀀"));
                return s;
            }
            s.connection = db().settings();
            s.serverText = QStringLiteral("srv1");
            s.configured = true;
            return s;
        };
        window.updater.start = [](const QString &, const QString &) { return false; };
        window.updater.program = QStringLiteral("/nonexistent/ruvo_update");
        window.openFrame = [] {};
        window.openPasswordChange = [] {};
        window.openWindow();
        window.timer.stop();
        window.startupSequence();
        settle();
        look(&window, QStringLiteral("w_login") + (damaged ? QStringLiteral("_damaged") : QString()) + at);
    }
    login(menus::Role::Administrator);
    {
        core::settings::w_odbc odbc;
        lookAlone(&odbc, QStringLiteral("w_odbc") + at);
        core::dialogs::w_xgmm password;
        lookAlone(&password, QStringLiteral("w_xgmm") + at);
        core::w_about about;
        lookAlone(&about, QStringLiteral("w_about") + at);
        core::w_cz find;
        lookAlone(&find, QStringLiteral("w_cz") + at);
        core::dialogs::w_px sort;
        lookAlone(&sort, QStringLiteral("w_px") + at);
    }
    for (menus::Role role : menus::allRoles) {
        login(role);
        core::frame::w_main frame;
        frame.openEvent();
        lookAlone(&frame, QStringLiteral("w_main_") + menus::menuName(role) + at, true);
    }

    // Every window of every role's menu, and what its buttons open.
    ShutWhatOpens shut;
    QString pressing;
    shut.seen = [&](QWidget *shown) {
        if (!qobject_cast<QMenu *>(shown))
            look(shown, pressing);
    };
    forEachWindow(
        [&](const QString &name, menus::Role role, QPointer<QWidget> &window, testsupport::SheetArea &) {
            const QString where = name + u'_' + menus::menuName(role) + at;
            look(window, where);
            pressEachButton(
                name, window, shut,
                [&](const QString &button) {
                    pressing = where + u'_' + button;
                    messages.clear();
                    // A question is answered 否: nothing pressed changes the data.
                    messages.answer({2, 2, 2, 2});
                },
                [&](const QString &) {
                    settle();
                    messages.service().answers.clear();
                });
        },
        scale);

    // The upload tool and the updater, the updater also with the sentence
    // about settings it cannot use.
    {
        QTemporaryDir keys, client;
        update::w_zc upload(db().sqlca(), keys.path());
        lookAlone(&upload, QStringLiteral("w_zc") + at);
        for (const bool damaged : {false, true}) {
            update::UpdaterSetup setup{db().settings(), QStringLiteral("3.22"), client.path(),
                                       QDir(client.path()).filePath(update::publicKeyFileName()), 0};
            if (damaged)
                setup.connectionProblem =
                    QStringLiteral("设置文件“/home/examination-authority-staff/.config/ruvo/kh.ini”中的数据库类型"
                                   "“postgresql-server-on-the-provincial-examination-authority-host-𠀀”无法识别，"
                                   "请在“数据库配置”中重新设置。");
            update::w_update updater(db().sqlca(), setup);
            lookAlone(&updater, QStringLiteral("w_update") + (damaged ? QStringLiteral("_damaged") : QString()) + at);
        }
    }
    EXPECT_GT(looked, 100);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, WindowFitTest, ::testing::ValuesIn(::testsupport::testEngines()),
                         ::testsupport::engineParamName);

} // namespace
