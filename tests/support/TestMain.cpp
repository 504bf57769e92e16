// main() of every test program: headless Qt, a scratch settings file and data
// folder, then GoogleTest. A message box, question or file chooser asked for
// while a unit of work is alive fails the test that asked for it.
#include "platform/Settings.h"
#include "platform/ThreadsAtExit.h"
#include "platform/UnitWatch.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    qputenv("RUVO_DATA_DIR", scratch.path().toLocal8Bit());
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("ruvo"));
        QApplication::setApplicationName(QStringLiteral("kh"));
        platform::Settings::useFile(scratch.filePath(QStringLiteral("settings.ini")));
        platform::setInsideUnitHandler([](const QString &what) {
            ADD_FAILURE() << "asked for while a unit of work is alive: " << what.toStdString();
        });
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    // The exit handlers (with a sanitizer build's leak check) run alone.
    if (!platform::waitUntilOnlyThisThreadRuns())
        std::fprintf(stderr, "test program: a thread still runs at exit\n");
    return result;
}
