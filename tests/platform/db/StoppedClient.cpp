// A client for the tests of a client that stops answering: it connects to
// the database its environment names (RUVO_CLIENT_ENGINE sqlite|postgres,
// RUVO_CLIENT_SERVER, RUVO_CLIENT_DATABASE, RUVO_CLIENT_USER,
// RUVO_CLIENT_PASSWORD, RUVO_CLIENT_SCHEMA, RUVO_CLIENT_IDLE_MS), takes
// the lock of exam 7, runs the statement given as its argument, writes
// "held" and then waits inside that transaction until it is ended.
#include "platform/db/ExamLock.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>

#include <cstdio>
#include <optional>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s STATEMENT\n", argv[0]);
        return 2;
    }
    db::ConnectionSettings settings;
    settings.engine = qEnvironmentVariable("RUVO_CLIENT_ENGINE") == QLatin1String("postgres") ? db::Engine::Postgres
                                                                                              : db::Engine::Sqlite;
    settings.servername = qEnvironmentVariable("RUVO_CLIENT_SERVER");
    settings.database = qEnvironmentVariable("RUVO_CLIENT_DATABASE");
    settings.user = qEnvironmentVariable("RUVO_CLIENT_USER");
    settings.password = qEnvironmentVariable("RUVO_CLIENT_PASSWORD");
    settings.schema = qEnvironmentVariable("RUVO_CLIENT_SCHEMA");
    bool ok = false;
    const int idle = qEnvironmentVariableIntValue("RUVO_CLIENT_IDLE_MS", &ok);
    if (ok)
        settings.idleTransactionTimeoutMs = idle;
    db::Sqlca sqlca(QStringLiteral("stopped"));
    std::optional<db::Transaction> unit;
    if (!sqlca.connect(settings) || !unit.emplace(sqlca).ok() || !db::lockExam(*unit, 7) ||
        !sqlca.run(QString::fromUtf8(argv[1]))) {
        std::printf("failed: %s\n", qPrintable(sqlca.errorMessage()));
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
