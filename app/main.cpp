// ruvo: the exam staff management client.
#include "app/ClientWindows.h"
#include "core/AppState.h"
#include "core/base/IdleConnection.h"
#include "core/frame/w_main.h"
#include "core/login/SingleInstance.h"
#include "core/login/w_login.h"
#include "maintenance/backup/Backup.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/ThreadsAtExit.h"
#include "platform/Translations.h"
#include "platform/db/Schema.h"
#include "platform/db/Sqlca.h"
#include "menus/FrameSetup.h"
#include "update/Install.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// ruvo --setup-database: sets up the empty database named by the settings.
int setupDatabase()
{
    auto &sqlca = db::Sqlca::instance();
    const auto stored = db::ConnectionSettings::fromStore();
    if (!stored.problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(stored.problem));
        return 2;
    }
    if (!sqlca.connect(stored.connection)) {
        std::fprintf(stderr, "连接数据库失败：%s\n", qPrintable(sqlca.sqlerrtext));
        return 2;
    }
    const db::WriteOutcome result = db::setupSchema(sqlca);
    const QString failure = sqlca.errorMessage();
    // The connection ends here, with its statements, while the driver is
    // still loaded: the engine's handle is closed, not left to the exit.
    sqlca.disconnect();
    if (result.done()) {
        std::printf("数据库已建立。\n");
        return 0;
    }
    if (result.refused(db::SchemaPresent)) {
        std::fprintf(stderr, "%s\n", qPrintable(result.refusal));
        return 1;
    }
    std::fprintf(stderr, "建立数据库失败：%s\n", qPrintable(failure));
    return 2;
}

// The database closes before Qt's own clean-up, on every way out of the
// event loop: the kept statements go first, the embedded database's log is
// copied into its file, and the engine's handle is closed, so that the file
// alone (a copy of it) holds every commit.
void closeDatabase()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // windows closed, not yet deleted
    db::Sqlca::instance().disconnect();
}

// A termination signal (the desktop session ending, a kill, Ctrl+C) ends
// the event loop like the last window closing would, instead of ending the
// process where it stands.
int signalPipe[2] = {-1, -1};

void onSignal(int number)
{
    const char byte = char(number);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void endOnSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        char number = 0;
        if (::read(signalPipe[0], &number, 1) != 1)
            return;
        notifier->setEnabled(false);
        QCoreApplication::exit(128 + number);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(number, &action, nullptr);
}

// The client from its command line to the end of its event loop; the exit
// status.
int run(QApplication &app)
{
    QApplication::setOrganizationName(QStringLiteral("ruvo"));
    QApplication::setApplicationName(QStringLiteral("kh"));
    platform::installChineseTranslations(app);

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption setup(QStringLiteral("setup-database"),
                             QStringLiteral("在设置所指的空数据库中建立本系统的数据表后退出。"));
    parser.addOption(setup);
    parser.process(app);
    // The data folder and the settings file hold personal data and the
    // database account: closed to other users from the start, whatever runs.
    platform::dataDir();
    platform::Settings::fileName();
    if (parser.isSet(setup))
        return setupDatabase();

    // One client per user; a second one ends with status 1.
    core::login::SingleInstance instance;
    if (!core::login::claimSingleInstance(instance))
        return 1;

    // An update cut off in the client's folder is completed (or rolled back).
    if (const QString told = update::recoverInstall(platform::clientDir()); !told.isEmpty())
        platform::messageBox(core::app().sys_ts, told, platform::Icon::Exclamation);
    // What a backup or restore killed midway left in the backup folder goes.
    maintenance::removeLeftovers();

    core::app().sys_path = QDir::currentPath();
    core::frame::setMenuBuilder(menus::buildFrameMenu);
    app::registerClientWindows();

    auto *login = new core::login::w_login;
    login->setAttribute(Qt::WA_DeleteOnClose);
    login->openWindow();
    endOnSignals(app);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &closeDatabase);
    // After each user action the connection holds no transaction.
    core::watchTransactionsLeftOpen();
    const int status = app.exec();
    closeDatabase();
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    int status = 0;
    {
        QApplication app(argc, argv);
        status = run(app);
    }
    // What the application object ended has ended before the exit handlers
    // run. The bound is short: a thread of a library's own that outlives the
    // application object (a name lookup's) does not keep the client long.
    platform::waitUntilOnlyThisThreadRuns(500);
    return status;
}
