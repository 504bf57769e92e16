#include "maintenance/backup/PgTools.h"

#include "platform/db/Schema.h"

#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <memory>
#include <vector>

namespace maintenance {

namespace {

void prepare(QProcess &process, const ServerAccount &account, const QString &appName)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), account.password);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    // Waiting for another client's lock ends in a failure, never in a hang.
    env.insert(QStringLiteral("PGOPTIONS"), QStringLiteral("-c lock_timeout=30000"));
    env.remove(QStringLiteral("PGPASSFILE"));
    if (!appName.isEmpty())
        env.insert(QStringLiteral("PGAPPNAME"), appName);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
#ifdef Q_OS_UNIX
    // What the tools write (an archive of the database) is their owner's
    // alone from its first byte, whatever the client's own umask. A tool
    // ends with the client that started it: one left running after the
    // client was killed would go on reading a check schema (and holding
    // its tables) that the next restore must drop.
    const pid_t client = ::getpid();
    process.setChildProcessModifier([client] {
        ::umask(077);
#ifdef Q_OS_LINUX
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != client) // the client ended before the line above
            ::_exit(1);
#endif
    });
#endif
}

MaintenanceResult exitFailure(QProcess &process)
{
    // pg_restore only ever reads the file here, connected to no database:
    // its failure is the file's.
    if (QFileInfo(process.program()).fileName() == QLatin1String("pg_restore"))
        return toolFailure(QString::number(process.exitCode()),
                           QStringLiteral("备份文件已损坏或不完整，不能用它恢复，未作任何改动。请用一个完整的备份文件恢复。"));
    QString text = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (text.isEmpty())
        text = process.errorString();
    return toolFailure(QString::number(process.exitCode()), text);
}

} // namespace

ServerTarget serverOf(const db::Sqlca &sqlca)
{
    const QSqlDatabase d = sqlca.database();
    return {d.hostName(), d.port() > 0 ? d.port() : 5432, sqlca.settings().database, sqlca.settings().schema};
}

QStringList connectionArguments(const ServerTarget &t, const ServerAccount &account)
{
    QStringList args{QStringLiteral("--host=") + t.host, QStringLiteral("--port=") + QString::number(t.port),
                     QStringLiteral("--username=") + account.user, QStringLiteral("--dbname=") + t.database,
                     QStringLiteral("--no-password")};
    if (!t.schema.isEmpty())
        args << QStringLiteral("--schema=\"") + t.schema + u'"'; // as it is spelt, whatever its case
    return args;
}

MaintenanceResult toolFailure(const QString &code, const QString &text)
{
    return {MaintenanceResult::Failed, code, text};
}

MaintenanceResult notOurBackup(const QString &why)
{
    return toolFailure(QStringLiteral("-1"), QStringLiteral("该文件不是本系统的数据库备份。") + QChar(13) + why);
}

MaintenanceResult wrongVersion(const QString &found)
{
    return toolFailure(QStringLiteral("-1"),
                       QStringLiteral("备份文件的数据库结构版本为“%1”，本系统的版本为“%2”，不能用它恢复，未作任何改动。")
                           .arg(found, QString::number(db::SchemaVersion)));
}

MaintenanceResult runTool(const QString &tool, const QStringList &args, const ServerAccount &account,
                          const Progress &progress, const QString &appName, const std::function<void()> &poll,
                          QByteArray *output)
{
    const QString program = postgresTool(tool);
    if (program.isEmpty())
        return toolFailure(QStringLiteral("-1"), QStringLiteral("找不到数据库工具 %1。").arg(tool));
    QProcess process;
    prepare(process, account, appName);
    if (!output)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, args);
    if (!process.waitForStarted())
        return toolFailure(QStringLiteral("-1"), process.errorString());
    while (!process.waitForFinished(50)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (output)
            *output += process.readAllStandardOutput();
        if (poll)
            poll();
        if (progress && !progress(0, 0)) {
            process.kill();
            process.waitForFinished();
            return {MaintenanceResult::Cancelled, {}, {}};
        }
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return exitFailure(process);
    if (output)
        *output += process.readAllStandardOutput();
    return {MaintenanceResult::Done, {}, {}};
}

namespace {

// Reads a started program's standard output line by line until `line`
// returns false, then ends it.
MaintenanceResult readLines(QProcess &process, const std::function<bool(const QByteArray &line)> &line)
{
    if (!process.waitForStarted())
        return toolFailure(QStringLiteral("-1"), process.errorString());
    bool enough = false;
    const auto drain = [&] {
        while (!enough && process.canReadLine()) {
            QByteArray l = process.readLine();
            l.chop(1);
            enough = !line(l);
        }
    };
    while (!enough && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        drain();
    }
    if (enough) {
        process.kill();
        process.waitForFinished();
        return {MaintenanceResult::Done, {}, {}};
    }
    process.waitForFinished();
    drain();
    if (!enough && process.bytesAvailable() > 0)
        enough = !line(process.readAll());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return exitFailure(process);
    return {MaintenanceResult::Done, {}, {}};
}

} // namespace

MaintenanceResult readToolLines(const QString &tool, const QStringList &args, const ServerAccount &account,
                                const std::function<bool(const QByteArray &line)> &line)
{
    const QString program = postgresTool(tool);
    if (program.isEmpty())
        return toolFailure(QStringLiteral("-1"), QStringLiteral("找不到数据库工具 %1。").arg(tool));
    QProcess process;
    prepare(process, account, {});
    process.start(program, args);
    return readLines(process, line);
}

MaintenanceResult readToolLinesSideBySide(const QString &tool, const std::vector<QStringList> &args,
                                          const ServerAccount &account,
                                          const std::function<bool(size_t run, const QByteArray &line)> &line)
{
    const QString program = postgresTool(tool);
    if (program.isEmpty())
        return toolFailure(QStringLiteral("-1"), QStringLiteral("找不到数据库工具 %1。").arg(tool));
    constexpr size_t AtOnce = 16;
    for (size_t from = 0; from < args.size(); from += AtOnce) {
        const size_t to = std::min(args.size(), from + AtOnce);
        std::vector<std::unique_ptr<QProcess>> runs;
        for (size_t k = from; k < to; ++k) {
            runs.push_back(std::make_unique<QProcess>());
            prepare(*runs.back(), account, {});
            runs.back()->start(program, args[k]);
        }
        // Read in turn: the runs after the one read go on meanwhile. (Those
        // not read to their end are ended as their QProcess goes.)
        for (size_t k = from; k < to; ++k) {
            const MaintenanceResult r = readLines(*runs[k - from], [&](const QByteArray &l) { return line(k, l); });
            if (r.status != MaintenanceResult::Done)
                return r;
        }
    }
    return {MaintenanceResult::Done, {}, {}};
}

} // namespace maintenance
