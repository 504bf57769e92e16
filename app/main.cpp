// ruvo: the exam staff management client.
#include "app/ClientWindows.h"
#include "core/AppState.h"
#include "core/base/IdleConnection.h"
#include "core/frame/w_main.h"
#include "core/login/SingleInstance.h"
#include "core/login/w_login.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/Translations.h"
#include "platform/db/Schema.h"
#include "platform/db/Sqlca.h"
#include "menus/FrameSetup.h"
#include "update/Install.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <cstdio>

namespace {

// ruvo --setup-database: sets up the empty database named by the settings.
int setupDatabase()
{
    auto &sqlca = db::Sqlca::instance();
    const auto settings = db::ConnectionSettings::fromStore();
    if (!sqlca.connect(settings)) {
        std::fprintf(stderr, "连接数据库失败：%s\n", qPrintable(sqlca.sqlerrtext));
        return 2;
    }
    const db::SetupResult result = db::setupSchema(sqlca);
    const QString failure = sqlca.errorMessage();
    // The connection ends here, with its statements, while the driver is
    // still loaded: the engine's handle is closed, not left to the exit.
    sqlca.disconnect();
    switch (result) {
    case db::SetupResult::Done:
        std::printf("数据库已建立。\n");
        return 0;
    case db::SetupResult::AlreadyPresent:
        std::fprintf(stderr, "数据库中已有本系统的数据表，未作任何改动。\n");
        return 1;
    case db::SetupResult::Failed:
        break;
    }
    std::fprintf(stderr, "建立数据库失败：%s\n", qPrintable(failure));
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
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
    update::recoverInstall(platform::clientDir());

    core::app().sys_path = QDir::currentPath();
    core::frame::setMenuBuilder(menus::buildFrameMenu);
    app::registerClientWindows();

    auto *login = new core::login::w_login;
    login->setAttribute(Qt::WA_DeleteOnClose);
    login->openWindow();
    // After each user action the connection holds no transaction.
    core::watchTransactionsLeftOpen();
    return app.exec(); // the connection ends with the application object
}
