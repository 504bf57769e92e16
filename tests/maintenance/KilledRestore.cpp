// A client for the tests of a restore or backup killed midway: it connects to
// the database its environment names (RUVO_CLIENT_ENGINE sqlite|postgres,
// RUVO_CLIENT_SERVER, RUVO_CLIENT_DATABASE, RUVO_CLIENT_USER,
// RUVO_CLIENT_PASSWORD, RUVO_CLIENT_SCHEMA), with its settings in
// RUVO_CLIENT_SETTINGS (the backup folder among them), and restores (or,
// with RUVO_CLIENT_BACKUP set, backs up) RUVO_CLIENT_NAME, killing itself
// (SIGKILL) at the RUVO_CLIENT_KILL_AT-th report of its progress. It writes
// "done" when the work ended before that, "failed: …" when it failed.
#include "maintenance/backup/Backup.h"
#include "platform/Settings.h"
#include "platform/db/Sqlca.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::Settings::useFile(qEnvironmentVariable("RUVO_CLIENT_SETTINGS"));
    db::ConnectionSettings settings;
    settings.engine = qEnvironmentVariable("RUVO_CLIENT_ENGINE") == QLatin1String("postgres") ? db::Engine::Postgres
                                                                                              : db::Engine::Sqlite;
    settings.servername = qEnvironmentVariable("RUVO_CLIENT_SERVER");
    settings.database = qEnvironmentVariable("RUVO_CLIENT_DATABASE");
    settings.user = qEnvironmentVariable("RUVO_CLIENT_USER");
    settings.password = qEnvironmentVariable("RUVO_CLIENT_PASSWORD");
    settings.schema = qEnvironmentVariable("RUVO_CLIENT_SCHEMA");
    const int killAt = qEnvironmentVariableIntValue("RUVO_CLIENT_KILL_AT");
    db::Sqlca sqlca(QStringLiteral("killed"));
    if (!sqlca.connect(settings)) {
        std::printf("failed: %s\n", qPrintable(sqlca.errorMessage()));
        return 1;
    }
    int reports = 0;
    const maintenance::Progress progress = [&](qint64, qint64) {
        if (++reports == killAt)
            std::raise(SIGKILL);
        return true;
    };
    const QString name = qEnvironmentVariable("RUVO_CLIENT_NAME");
    const maintenance::ServerAccount account{settings.user, settings.password};
    const maintenance::MaintenanceResult r = qEnvironmentVariableIsSet("RUVO_CLIENT_BACKUP")
        ? maintenance::backupDatabase(sqlca, name, account, progress)
        : maintenance::restoreDatabase(sqlca, name, account, progress);
    sqlca.disconnect();
    if (r.status != maintenance::MaintenanceResult::Done) {
        std::printf("failed: %s\n", qPrintable(r.text));
        return 1;
    }
    std::printf("done %d\n", reports);
    return 0;
}
