#include "maintenance/backup/Backup.h"

#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/db/ExamLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QThread>
#include <QVersionNumber>
#include <sqlite3.h>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace maintenance {

namespace {

MaintenanceResult failed(const QString &code, const QString &text)
{
    return {MaintenanceResult::Failed, code, text};
}

MaintenanceResult cancelled()
{
    return {MaintenanceResult::Cancelled, {}, {}};
}

constexpr QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// An empty file that its owner alone may read and write (replacing any file
// of the name), for a backup or a database copy to be written into: the
// data is never readable by others, not even for a moment.
bool createPrivateFile(const QString &path, QFile::Permissions permissions = OwnerOnly)
{
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions))
        return false;
    file.close();
    return QFile::setPermissions(path, permissions);
}

MaintenanceResult unwritable(const QString &path)
{
    return failed(QStringLiteral("-1"), QStringLiteral("无法写入备份文件：") + path);
}

QString pathOf(const QString &name)
{
    return QDir(backupFolder()).filePath(name.trimmed());
}

// ---------------------------------------------------------------- SQLite

QString sqliteFile(const db::Sqlca &sqlca)
{
    const QString file = sqlca.settings().database;
    return file.isEmpty() ? db::ConnectionSettings::defaultSqliteFile() : file;
}

struct SqliteHandle {
    sqlite3 *db = nullptr;
    ~SqliteHandle()
    {
        if (db)
            sqlite3_close_v2(db);
    }
};

MaintenanceResult sqliteError(sqlite3 *db, int rc)
{
    return failed(QString::number(db ? sqlite3_extended_errcode(db) : rc),
                  QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

// Copies the database `from` into the file `to` (created or overwritten).
MaintenanceResult copyDatabase(const QString &from, const QString &to, const Progress &progress)
{
    SqliteHandle source, target;
    int rc = sqlite3_open_v2(QFile::encodeName(from).constData(), &source.db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK)
        return sqliteError(source.db, rc);
    rc = sqlite3_open_v2(QFile::encodeName(to).constData(), &target.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                         nullptr);
    if (rc != SQLITE_OK)
        return sqliteError(target.db, rc);
    sqlite3_backup *copy = sqlite3_backup_init(target.db, "main", source.db, "main");
    if (!copy)
        return sqliteError(target.db, SQLITE_ERROR);
    // A few hundred steps whatever the size: progress without slowing the copy.
    int chunk = 4096;
    do {
        rc = sqlite3_backup_step(copy, chunk);
        const int total = sqlite3_backup_pagecount(copy);
        chunk = std::max(4096, total / 200);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            QThread::msleep(20);
            continue;
        }
        if (progress && !progress(total - sqlite3_backup_remaining(copy), total)) {
            sqlite3_backup_finish(copy);
            return cancelled();
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(copy);
    if (rc != SQLITE_DONE)
        return sqliteError(target.db, rc);
    // The copy stands alone as one file, whatever journal the original keeps.
    rc = sqlite3_exec(target.db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return sqliteError(target.db, rc);
    return {MaintenanceResult::Done, {}, {}};
}

// True when `file` is a sound database of this system.
MaintenanceResult checkDatabaseFile(const QString &file)
{
    SqliteHandle h;
    int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &h.db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK)
        return sqliteError(h.db, rc);
    auto scalarText = [&h](const char *sql, QString *out) {
        sqlite3_stmt *st = nullptr;
        int r = sqlite3_prepare_v2(h.db, sql, -1, &st, nullptr);
        if (r == SQLITE_OK) {
            r = sqlite3_step(st);
            if (r == SQLITE_ROW) {
                *out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
                r = SQLITE_OK;
            }
        }
        sqlite3_finalize(st);
        return r;
    };
    QString answer;
    rc = scalarText("PRAGMA integrity_check", &answer);
    if (rc != SQLITE_OK)
        return sqliteError(h.db, rc);
    if (answer != QLatin1String("ok"))
        return failed(QStringLiteral("-1"), QStringLiteral("备份文件已损坏：") + answer);
    rc = scalarText("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                    "('t_schema_version', 't_xskq', 't_xskq_gly', 't_gzdw', 't_gzry', 't_ksjh')",
                    &answer);
    if (rc != SQLITE_OK)
        return sqliteError(h.db, rc);
    if (answer != QLatin1String("6"))
        return failed(QStringLiteral("-1"), QStringLiteral("该文件不是本系统的数据库备份。"));
    return {MaintenanceResult::Done, {}, {}};
}

const char *const Companions[] = {"", "-wal", "-shm", "-journal"};

bool moveFileSet(const QString &from, const QString &to)
{
    for (const char *suffix : Companions) {
        const QString a = from + QLatin1String(suffix);
        if (!QFile::exists(a))
            continue;
        QFile::remove(to + QLatin1String(suffix));
        if (!QFile::rename(a, to + QLatin1String(suffix)))
            return false;
    }
    return true;
}

void removeFileSet(const QString &base)
{
    for (const char *suffix : Companions)
        QFile::remove(base + QLatin1String(suffix));
}

MaintenanceResult backupSqlite(db::Sqlca &sqlca, const QString &target, const Progress &progress)
{
    const QString part = target + QStringLiteral(".part");
    removeFileSet(part);
    // SQLite keeps an existing file's permissions (its journal takes them too).
    if (!createPrivateFile(part))
        return unwritable(part);
    MaintenanceResult r = copyDatabase(sqliteFile(sqlca), part, progress);
    if (r.status == MaintenanceResult::Done) {
        QFile::remove(target);
        if (!QFile::rename(part, target))
            r = failed(QStringLiteral("-1"), QStringLiteral("无法写入备份文件：") + target);
    }
    if (r.status != MaintenanceResult::Done)
        removeFileSet(part);
    return r;
}

MaintenanceResult restoreSqlite(db::Sqlca &sqlca, const QString &source, const Progress &progress)
{
    const QString live = sqliteFile(sqlca);
    const QString incoming = live + QStringLiteral(".restoring");
    const QString previous = live + QStringLiteral(".previous");
    removeFileSet(incoming);
    // The restored file gets the permissions the database file has now.
    const QFile::Permissions livePermissions = QFileInfo::exists(live) ? QFile::permissions(live) : OwnerOnly;
    if (!createPrivateFile(incoming, livePermissions & (OwnerOnly | QFile::ReadGroup | QFile::WriteGroup
                                                        | QFile::ReadOther | QFile::WriteOther)))
        return failed(QStringLiteral("-1"), QStringLiteral("无法写入数据库文件：") + incoming);
    MaintenanceResult r = copyDatabase(source, incoming, progress);
    if (r.status == MaintenanceResult::Done)
        r = checkDatabaseFile(incoming);
    if (r.status != MaintenanceResult::Done) {
        removeFileSet(incoming);
        return r;
    }
    // Swap with the connection closed: the old file set steps aside (and comes
    // back when the new one cannot be opened).
    const db::ConnectionSettings settings = sqlca.settings();
    sqlca.disconnect();
    removeFileSet(previous);
    if (!moveFileSet(live, previous) || !QFile::rename(incoming, live)) {
        moveFileSet(previous, live);
        removeFileSet(incoming);
        r = failed(QStringLiteral("-1"), QStringLiteral("无法替换数据库文件：") + live);
        if (!sqlca.connect(settings))
            r.status = MaintenanceResult::ReconnectFailed;
        return r;
    }
    if (sqlca.connect(settings)) {
        removeFileSet(previous);
        return {MaintenanceResult::Done, {}, {}};
    }
    r = failed(sqlca.sqldbcode, sqlca.sqlerrtext);
    removeFileSet(live);
    moveFileSet(previous, live);
    if (!sqlca.connect(settings))
        r.status = MaintenanceResult::ReconnectFailed;
    return r;
}

// ---------------------------------------------------------------- PostgreSQL

struct ServerTarget {
    QString host;
    int port = 5432;
    QString database;
    QString schema;
};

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
        args << QStringLiteral("--schema=") + t.schema;
    return args;
}

// Runs a client program to its end without a shell, the password in its
// environment; progress is reported as unknown while it runs. `appName` names
// its server session; `poll` runs now and then while it runs.
MaintenanceResult runTool(const QString &tool, const QStringList &args, const ServerAccount &account,
                          const Progress &progress, const QString &appName = {},
                          const std::function<void()> &poll = {})
{
    const QString program = postgresTool(tool);
    if (program.isEmpty())
        return failed(QStringLiteral("-1"), QStringLiteral("找不到数据库工具 %1。").arg(tool));
    QProcess process;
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
    process.start(program, args);
    if (!process.waitForStarted())
        return failed(QStringLiteral("-1"), process.errorString());
    while (!process.waitForFinished(50)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (poll)
            poll();
        if (progress && !progress(0, 0)) {
            process.kill();
            process.waitForFinished();
            return cancelled();
        }
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QString text = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        if (text.isEmpty())
            text = process.errorString();
        return failed(QString::number(process.exitCode()), text);
    }
    return {MaintenanceResult::Done, {}, {}};
}

MaintenanceResult backupPostgres(db::Sqlca &sqlca, const QString &target, const ServerAccount &account,
                                 const Progress &progress)
{
    const QString part = target + QStringLiteral(".part");
    // pg_dump writes into the existing file and keeps its permissions.
    if (!createPrivateFile(part))
        return unwritable(part);
    QStringList args = connectionArguments(serverOf(sqlca), account);
    args << QStringLiteral("--format=custom") << QStringLiteral("--file=") + part;
    MaintenanceResult r = runTool(QStringLiteral("pg_dump"), args, account, progress);
    if (r.status == MaintenanceResult::Done) {
        QFile::remove(target);
        if (!QFile::rename(part, target))
            r = failed(QStringLiteral("-1"), QStringLiteral("无法写入备份文件：") + target);
    }
    if (r.status != MaintenanceResult::Done)
        QFile::remove(part);
    return r;
}

// Watches the restore's server session from a connection of its own (the
// maintenance account's, which may cancel its own sessions): when the session
// has waited for a lock `waitMs` on end, its statement is cancelled; the
// restore then fails and the server rolls it back. pg_restore sets
// lock_timeout to 0 itself, so no setting can bound the wait.
class LockWatch {
public:
    LockWatch(const db::ConnectionSettings &server, const ServerAccount &account, const QString &appName, int waitMs)
        : m_sqlca(QStringLiteral("ruvo_restore_watch")), m_appName(appName), m_waitMs(waitMs)
    {
        db::ConnectionSettings settings = server;
        settings.user = account.user;
        settings.password = account.password;
        m_connected = m_sqlca.connect(settings);
    }
    ~LockWatch() { m_sqlca.disconnect(); }

    void poll()
    {
        if (!m_connected || m_cancelled || (m_lastPoll.isValid() && m_lastPoll.elapsed() < 200))
            return;
        m_lastPoll.start();
        // Each look in a transaction of its own: the activity view holds still
        // within one.
        const std::optional<QVariant> pid = m_sqlca.scalar(
            QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = ? AND wait_event_type = 'Lock'"),
            {m_appName});
        m_sqlca.rollback();
        if (!pid) {
            m_waiting.invalidate();
            return;
        }
        if (!m_waiting.isValid()) {
            m_waiting.start();
            return;
        }
        if (m_waiting.elapsed() < m_waitMs)
            return;
        m_cancelled = m_sqlca.scalar(QStringLiteral("SELECT pg_cancel_backend(?)"), {*pid}).value_or(false).toBool();
        m_sqlca.rollback();
    }
    bool cancelled() const { return m_cancelled; }

private:
    db::Sqlca m_sqlca;
    QString m_appName;
    int m_waitMs;
    QElapsedTimer m_lastPoll, m_waiting;
    bool m_connected = false;
    bool m_cancelled = false;
};

// After a restore: the client's account reads and writes every table and
// sequence of its schema; otherwise the failure names what it cannot use.
MaintenanceResult checkClientRights(db::Sqlca &sqlca, const QString &clientRole)
{
    db::Rows rows = sqlca.exec(QStringLiteral(
        "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p', 'S') AND NOT CASE WHEN c.relkind = 'S' "
        "THEN has_sequence_privilege(c.oid, 'USAGE, SELECT, UPDATE') "
        "ELSE has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE') END ORDER BY 1"));
    QStringList refused;
    while (rows.next())
        refused << rows.text(0);
    if (sqlca.sqlcode < 0) {
        MaintenanceResult r = failed(sqlca.sqldbcode, QStringLiteral("无法检查恢复后的数据表权限：") + sqlca.sqlerrtext);
        sqlca.rollback();
        return r;
    }
    sqlca.rollback();
    if (!refused.isEmpty()) {
        const int shown = 10;
        QString names = refused.mid(0, shown).join(QStringLiteral("、"));
        if (refused.size() > shown)
            names += QStringLiteral("等 %1 个对象").arg(refused.size());
        return failed(QStringLiteral("-1"),
                      QStringLiteral("数据已恢复，但本系统连接数据库的帐户 %1 不能读写：%2。请用维护帐户把这些对象的所有者改为 %1 后再使用本系统。")
                          .arg(clientRole, names));
    }
    return {MaintenanceResult::Done, {}, {}};
}

MaintenanceResult restorePostgres(db::Sqlca &sqlca, const QString &source, const ServerAccount &account,
                                  const Progress &progress, int lockWaitMs)
{
    // A file pg_restore cannot read is refused before anything is touched.
    MaintenanceResult r = runTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), source}, account, progress);
    if (r.status != MaintenanceResult::Done)
        return r;
    const ServerTarget target = serverOf(sqlca);
    const db::ConnectionSettings settings = sqlca.settings();
    // The restored objects belong to the client's own account, whatever
    // account runs the restore: the maintenance account takes the client's
    // role for the whole restore (and fails, changing nothing, when it may
    // not).
    const QString clientRole = sqlca.scalar(QStringLiteral("SELECT current_user")).value_or(QVariant()).toString();
    if (clientRole.isEmpty())
        return failed(sqlca.sqldbcode.isEmpty() ? QStringLiteral("-1") : sqlca.sqldbcode,
                      QStringLiteral("无法读取本系统连接数据库的帐户：") + sqlca.sqlerrtext);
    sqlca.rollback();
    // Our own connection holds no lock and no prepared statement over the
    // tables that are replaced.
    sqlca.disconnect();
    QStringList args = connectionArguments(target, account);
    args << QStringLiteral("--clean") << QStringLiteral("--if-exists") << QStringLiteral("--single-transaction")
         << QStringLiteral("--no-owner") << QStringLiteral("--no-privileges") << QStringLiteral("--role=") + clientRole
         << source;
    static int serial = 0;
    const QString appName = QStringLiteral("ruvo_restore_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
    {
        LockWatch watch(settings, account, appName, lockWaitMs);
        r = runTool(QStringLiteral("pg_restore"), args, account, progress, appName, [&watch] { watch.poll(); });
        if (watch.cancelled() && r.status == MaintenanceResult::Failed)
            r = {MaintenanceResult::Busy, QStringLiteral("55P03"), db::DatabaseBusyText};
    }
    if (!sqlca.connect(settings)) {
        r.status = MaintenanceResult::ReconnectFailed;
        return r;
    }
    if (r.status == MaintenanceResult::Done)
        r = checkClientRights(sqlca, clientRole);
    return r;
}

// An existing backup folder may be made the user's alone: a folder of the
// user's own that is neither shared (sticky) nor the root or home folder.
bool mayTighten(const QFileInfo &info)
{
    if (!info.isDir())
        return false;
    const QString path = info.canonicalFilePath();
    if (path.isEmpty() || path == QDir::rootPath() || path == QFileInfo(QDir::homePath()).canonicalFilePath())
        return false;
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || (st.st_mode & S_ISVTX) || st.st_uid != ::geteuid())
        return false;
#endif
    return true;
}

} // namespace

QString backupFolder()
{
    QString dir = platform::Settings::text(QString::fromLatin1(BackupDirSetting)).trimmed();
    if (dir.isEmpty())
        dir = platform::dataDir() + QStringLiteral("/backup");
    // The folder is the user's alone, a configured one as well (one that
    // belongs to someone else, a shared folder such as /tmp, the root or the
    // home folder is left as it is: the files in it are private all the same).
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QFileInfo info(dir);
    if (!info.exists()) {
        QDir().mkpath(info.absolutePath());
        QDir().mkdir(dir, ownerOnly);
        QFile::setPermissions(dir, ownerOnly);
    } else if (mayTighten(info)) {
        QFile::setPermissions(dir, ownerOnly);
    }
    return dir;
}

NameCheck checkBackupName(const QString &name)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return NameCheck::Empty;
    if (n.size() > BackupNameLimit)
        return NameCheck::TooLong;
    if (!platform::isPlainFileName(n) || n.contains(QLatin1String("..")))
        return NameCheck::NotPlain;
    for (const QChar ch : n) {
        if (ch.category() == QChar::Other_Control)
            return NameCheck::NotPlain;
    }
    return NameCheck::Ok;
}

QString nameRefusal(NameCheck check)
{
    switch (check) {
    case NameCheck::Empty:
        return QStringLiteral("请先输入备份文件名(如：bak01、备份20150106等)！");
    case NameCheck::NotPlain:
        return QStringLiteral("备份文件名只能是文件名，不能含有“/”、“\\”或“..”！");
    case NameCheck::TooLong:
        return QStringLiteral("备份文件名不能超过%1个字符(恢复时输入的文件名最多%1个字符)！").arg(BackupNameLimit);
    case NameCheck::Ok:
        break;
    }
    return {};
}

MaintenanceResult backupDatabase(db::Sqlca &sqlca, const QString &name, const ServerAccount &account,
                                 const Progress &progress)
{
    if (const NameCheck c = checkBackupName(name); c != NameCheck::Ok)
        return failed(QStringLiteral("-1"), nameRefusal(c));
    if (!sqlca.isConnected())
        return failed(QStringLiteral("-1"), QStringLiteral("未连接数据库"));
    const QString target = pathOf(name);
    return sqlca.dialect().isSqlite() ? backupSqlite(sqlca, target, progress)
                                      : backupPostgres(sqlca, target, account, progress);
}

MaintenanceResult restoreDatabase(db::Sqlca &sqlca, const QString &name, const ServerAccount &account,
                                  const Progress &progress, int lockWaitMs)
{
    if (const NameCheck c = checkBackupName(name); c != NameCheck::Ok)
        return failed(QStringLiteral("-1"), nameRefusal(c));
    if (!sqlca.isConnected())
        return failed(QStringLiteral("-1"), QStringLiteral("未连接数据库"));
    const QString source = pathOf(name);
    if (!QFileInfo(source).isFile())
        return failed(QStringLiteral("-1"), QStringLiteral("找不到备份文件：") + source);
    if (sqlca.inTransaction())
        sqlca.rollback();
    return sqlca.dialect().isSqlite() ? restoreSqlite(sqlca, source, progress)
                                      : restorePostgres(sqlca, source, account, progress, lockWaitMs);
}

QString postgresTool(const QString &tool)
{
    QVersionNumber best;
    QString found;
    const QDir lib(QStringLiteral("/usr/lib/postgresql"));
    for (const QString &version : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString candidate = lib.filePath(version + QStringLiteral("/bin/") + tool);
        const QVersionNumber v = QVersionNumber::fromString(version);
        if (QFileInfo(candidate).isExecutable() && (found.isEmpty() || v > best)) {
            best = v;
            found = candidate;
        }
    }
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(tool);
    return found;
}

} // namespace maintenance
