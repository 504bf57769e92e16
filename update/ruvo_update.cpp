// ruvo_update: installs the newest published program files into the client's
// folder. The client starts it by its full path, in the client's folder, with
// "--client-pid <pid>", and exits; the files are installed once it has gone.
#include "core/login/SingleInstance.h"
#include "platform/MessageService.h"
#include "platform/Settings.h"
#include "update/Install.h"
#include "update/Release.h"
#include "update/ToolApplication.h"
#include "update/w_update.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    update::prepareToolApplication(app, QStringLiteral("ruvo_update"));

    core::login::SingleInstance instance(
        QFileInfo(core::login::SingleInstance::defaultLockPath()).absoluteDir().filePath(QStringLiteral("ruvo_update.lock")));
    if (!core::login::claimSingleInstance(instance))
        return 1;

    update::UpdaterSetup setup;
    setup.folder = QDir::currentPath().trimmed();
    setup.publicKeyPath = QDir(setup.folder).filePath(update::publicKeyFileName());
    // An install cut off before is completed (or rolled back) first.
    if (const QString told = update::recoverInstall(setup.folder); !told.isEmpty())
        platform::messageBox(update::w_update::title(), told, platform::Icon::Exclamation);
    const auto stored = db::ConnectionSettings::fromStore();
    setup.connection = stored.connection;
    setup.connectionProblem = stored.problem;
    setup.ownVersionText = platform::Settings::text(QString::fromLatin1(platform::setting::Version));
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--client-pid"));
    if (at > 0 && at + 1 < args.size())
        setup.clientPid = args[at + 1].toLongLong();

    int status = 0;
    {
        db::Sqlca sqlca(QStringLiteral("ruvo_update"));
        update::w_update window(sqlca, setup);
        window.show();
        window.open();
        status = app.exec();
        sqlca.disconnect();
    }
    return status;
}
