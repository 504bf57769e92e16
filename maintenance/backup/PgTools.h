#pragma once
// Running the PostgreSQL client programs (pg_dump, pg_restore) for backup and
// restore: without a shell, the maintenance account's password in their
// environment only.
#include "maintenance/backup/Backup.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace maintenance {

// The server, database and schema a client connection works in.
struct ServerTarget {
    QString host;
    int port = 5432;
    QString database;
    QString schema; // empty: the connection's search path decides
};
ServerTarget serverOf(const db::Sqlca &sqlca);

// --host, --port, --username, --dbname, and when the target names a schema
// pg_dump's --schema pattern that matches it alone.
QStringList connectionArguments(const ServerTarget &target, const ServerAccount &account);

MaintenanceResult toolFailure(const QString &code, const QString &text);

// The refusals of a backup that is not the system's, on either engine:
// `why` names the first object that differs; `found` the versions it holds.
MaintenanceResult notOurBackup(const QString &why);
MaintenanceResult wrongVersion(const QString &found);

// Runs a client program to its end; progress is reported as unknown while it
// runs. `appName` names its server session; `poll` runs now and then while it
// runs; `output` collects its standard output (otherwise discarded).
MaintenanceResult runTool(const QString &tool, const QStringList &args, const ServerAccount &account,
                          const Progress &progress, const QString &appName = {},
                          const std::function<void()> &poll = {}, QByteArray *output = nullptr);

// Runs a client program and reads its standard output line by line until
// `line` returns false, then ends it; the lines come without their line end.
// Failed when the program fails before `line` has said it has read enough.
MaintenanceResult readToolLines(const QString &tool, const QStringList &args, const ServerAccount &account,
                                const std::function<bool(const QByteArray &line)> &line);

// As readToolLines() for several runs of one program with their own
// arguments, a few side by side: `line` gets the number of the run each line
// comes from; the runs are read in their order. Failed at the first run
// that fails.
MaintenanceResult readToolLinesSideBySide(const QString &tool, const std::vector<QStringList> &args,
                                          const ServerAccount &account,
                                          const std::function<bool(size_t run, const QByteArray &line)> &line);

} // namespace maintenance
