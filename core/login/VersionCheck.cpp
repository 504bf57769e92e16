/*
 * Compares the highest version published in the database with the running one and, if the user
 * agrees, starts the updater. runVersionCheck() leads through the steps, and the caller must end
 * the client on HandedOver because the updater waits for this process to exit. A refusal, a failed
 * query or an updater that cannot be started all lead on to the login.
 */
#include "core/login/VersionCheck.h"

#include "core/login/FirstRow.h"
#include "platform/db/Sqlca.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace core::login {

std::optional<db::Decimal> newestPublishedVersion(db::Sqlca &sqlca)
{
    const auto row = firstRow(
        sqlca, QStringLiteral("SELECT ver FROM t_file WHERE ver IS NOT NULL ORDER BY ver DESC") + sqlca.sql().limit(1));
    // A failed query ends here too and so counts as no newer version.
    if (!row)
        return std::nullopt;
    return sqlca.values().readDecimal(row->at(0));
}

bool isNewer(const std::optional<db::Decimal> &newest, db::Decimal running)
{
    // An empty `newest` is never newer, so a true result also means that it holds a value. Equal
    // versions give false.
    return newest && *newest > running;
}

QString updateQuestion(db::Decimal running, db::Decimal newest)
{
    return QStringLiteral("我的版本：") + running.toString() + QStringLiteral("，最新版本：") + newest.toString() +
           QStringLiteral("\r\r现在更新吗？");
}

QString updaterFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("ruvo_update.exe");
#else
    return QStringLiteral("ruvo_update");
#endif
}

QString updaterPath()
{
    return QDir(platform::clientDir()).filePath(updaterFileName());
}

UpdaterStarter UpdaterStarter::system()
{
    UpdaterStarter s;
    s.start = [](const QString &program, const QString &dir) {
        // The updater waits for this client to end before it replaces its files.
        return QProcess::startDetached(
            program, {QStringLiteral("--client-pid"), QString::number(QCoreApplication::applicationPid())}, dir);
    };
    return s;
}

UpdateOutcome runVersionCheck(db::Sqlca &sqlca, db::Decimal running, const QString &title,
                              const UpdaterStarter &starter, QWidget *parent)
{
    const auto newest = newestPublishedVersion(sqlca);
    if (!isNewer(newest, running))
        return UpdateOutcome::Continue;
    if (!platform::askYesNo(title, updateQuestion(running, *newest), 1, parent))
        return UpdateOutcome::Continue;
    const QFileInfo program(starter.program);
    const QString name = program.fileName();
    // Tested before the start so that a missing updater gets its own message, apart from one that
    // fails to start.
    if (!program.isFile() || !program.isExecutable()) {
        platform::messageBox(title, QStringLiteral("没有找到更新程序“%1”，无法更新！").arg(name),
                             platform::Icon::StopSign, platform::Buttons::Ok, 1, parent);
        return UpdateOutcome::Continue;
    }
    // For a program /opt/app/ruvo_update and no working directory set, the updater runs in
    // /opt/app.
    const QString dir = starter.workingDirectory.isEmpty() ? program.absolutePath() : starter.workingDirectory;
    // An empty `start` function is treated like a failed start, since calling it would throw.
    if (!starter.start || !starter.start(program.absoluteFilePath(), dir)) {
        platform::messageBox(title, QStringLiteral("不能启动更新程序“%1”，无法更新！").arg(name),
                             platform::Icon::StopSign, platform::Buttons::Ok, 1, parent);
        return UpdateOutcome::Continue;
    }
    return UpdateOutcome::HandedOver;
}

} // namespace core::login
