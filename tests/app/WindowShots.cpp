// Every window of every role's menu opened in the sheet area of a 1366×768
// screen over names, numbers and phones as long as their columns hold, a
// picture of each saved for looking at, and what does not show whole
// listed. Not one of the suite's tests: the pictures are for a person to
// look at. Run it by hand:
//   QT_QPA_PLATFORM=offscreen build/bin/window_shots [--folder=/tmp/shots] [--gtest_filter=*sqlite]
// Each window prints one line: its name, the role, its size, and its faults
// (a control shown smaller than its text, a list cutting a text beside room
// its columns leave empty).
#include "tests/support/EveryWindow.h"
#include "app/ClientWindows.h"
#include "core/AppState.h"
#include "core/registry/WindowRegistry.h"
#include "menus/RoleMenus.h"
#include "platform/MessageService.h"
#include "platform/grid/Grid.h"
#include "tests/support/ScreenFit.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QMdiSubWindow>
#include <QPointer>
#include <cstdio>

namespace {

using namespace everywindow;

QString folder()
{
    for (const QString &a : QCoreApplication::arguments())
        if (a.startsWith(QLatin1String("--folder=")))
            return a.mid(9);
    return QStringLiteral("/tmp/shots");
}

class WindowShots : public EveryWindowTest {};

TEST_P(WindowShots, EveryWindowOfEveryRole)
{
    qputenv("RUVO_TEST_SHOTS", folder().toUtf8());
    forEachWindow([&](const QString &name, menus::Role role, QPointer<QWidget> &window, testsupport::SheetArea &area) {
        messages.clear();
        if (!window->isVisible()) {
            std::printf("%-14s %-10s not open\n", qPrintable(name), qPrintable(menus::menuName(role)));
            return;
        }
        chooseFirstEntries(window);
        QStringList faults;
        auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget());
        if (sub) {
            const std::string fault = area.fault(sub);
            if (!fault.empty())
                faults << QString::fromStdString(fault);
            if (sub->geometry() != QRect(QPoint(0, 0), area.area().viewport()->size()))
                faults << QStringLiteral("short of the area");
        } else {
            const QString shrunk = testsupport::firstShrunkControl(window);
            if (!shrunk.isEmpty())
                faults << shrunk;
        }
        for (const dw::GridView *view : window->findChildren<dw::GridView *>()) {
            if (!view->isVisible() || !view->grid())
                continue;
            const QString cut = testsupport::cutBesideRoom(*view);
            if (!cut.isEmpty())
                faults << view->objectName() + QStringLiteral(" cuts ") + cut;
        }
        const QString shot = name + QLatin1Char('_') + db::engineName(GetParam()) + QLatin1Char('_') +
                             QString::number(int(role));
        if (sub)
            area.save(shot);
        else
            testsupport::SheetArea::savePicture(*window, shot);
        const QSize size = sub ? sub->size() : window->size();
        std::printf("%-14s %-10s %4dx%-4d %s\n", qPrintable(name), qPrintable(menus::menuName(role)), size.width(),
                    size.height(), qPrintable(faults.join(QStringLiteral("; "))));
        std::fflush(stdout);
    });
}

INSTANTIATE_TEST_SUITE_P(Engines, WindowShots, ::testing::ValuesIn(::testsupport::testEngines()),
                         ::testsupport::engineParamName);

} // namespace
