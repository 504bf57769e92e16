#include "maintenance/backup/Backup.h"

#include "maintenance/backup/PgArchive.h"
#include "platform/db/Schema.h"
#include "maintenance/backup/SchemaShape.h"

#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/db/ExamLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>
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

// Done when the database open on `db` is a sound database of this system.
MaintenanceResult checkDatabase(sqlite3 *db)
{
    auto scalarText = [db](const char *sql, QString *out) {
        sqlite3_stmt *st = nullptr;
        int r = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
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
    const int rc = scalarText("PRAGMA integrity_check", &answer);
    if (rc != SQLITE_OK)
        return sqliteError(db, rc);
    if (answer != QLatin1String("ok"))
        return failed(QStringLiteral("-1"), QStringLiteral("备份文件已损坏：") + answer);
    // Every definition the system's, and nothing else: the copy brings the
    // backup's tables, indexes, views and triggers into the live file.
    const SqliteDefinitions &expected = systemDefinitions();
    SqliteDefinitions found;
    if (expected.empty())
        return failed(QStringLiteral("-1"), QStringLiteral("找不到数据库的建立脚本"));
    if (!sqliteDefinitions(db, &found))
        return sqliteError(db, sqlite3_errcode(db));
    if (const QString difference = definitionDifference(expected, found); !difference.isEmpty())
        return notOurBackup(difference);
    QStringList versions;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT quote(version) FROM t_schema_version LIMIT 5", -1, &st, nullptr) != SQLITE_OK)
        return sqliteError(db, sqlite3_errcode(db));
    while (sqlite3_step(st) == SQLITE_ROW)
        versions << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (versions != QStringList{QString::number(db::SchemaVersion)})
        return wrongVersion(versions.join(QStringLiteral("、")));
    return {MaintenanceResult::Done, {}, {}};
}

const char *const Companions[] = {"", "-wal", "-shm", "-journal"};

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

// Copies the checked backup open on `source` into the live database `live`
// in place, through SQLite's online backup: the copy is one write
// transaction of the live file, which other connections either see whole
// once it commits or are refused (a connection holding a write transaction
// keeps the restore out instead, until `lockWaitMs` has passed: Busy). The
// file itself is never swapped, so no connection is left writing into a file
// nobody reads.
MaintenanceResult copyIntoLive(sqlite3 *source, const QString &live, const Progress &progress, int lockWaitMs)
{
    SqliteHandle target;
    int rc = sqlite3_open_v2(QFile::encodeName(live).constData(), &target.db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK)
        return sqliteError(target.db, rc);
    sqlite3_busy_timeout(target.db, std::max(0, lockWaitMs));
    sqlite3_backup *copy = sqlite3_backup_init(target.db, "main", source, "main");
    if (!copy)
        return sqliteError(target.db, sqlite3_errcode(target.db));
    // The first step takes the live file's write lock (waiting at most
    // lockWaitMs for it); the last one commits, which waits for readers in
    // the same way.
    int chunk = 4096;
    do {
        rc = sqlite3_backup_step(copy, chunk);
        const int total = sqlite3_backup_pagecount(copy);
        chunk = std::max(4096, total / 200);
        if (rc == SQLITE_OK && progress && !progress(total - sqlite3_backup_remaining(copy), total)) {
            sqlite3_backup_finish(copy); // rolls the live file back
            return cancelled();
        }
    } while (rc == SQLITE_OK);
    sqlite3_backup_finish(copy);
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        return {MaintenanceResult::Busy, QString::number(rc), db::DatabaseBusyText};
    if (rc != SQLITE_DONE)
        return sqliteError(target.db, rc);
    return {MaintenanceResult::Done, {}, {}};
}

// A setting of the database open on `db` or in the file `path`; -1 or empty
// when it cannot be read.
QByteArray pragmaText(sqlite3 *db, const char *pragma)
{
    QByteArray value;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, (QByteArray("PRAGMA ") + pragma).constData(), -1, &st, nullptr) == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW)
        value = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return value;
}
QByteArray pragmaText(const QString &path, const char *pragma)
{
    SqliteHandle h;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return {};
    return pragmaText(h.db, pragma);
}
template <class Db> int pragmaNumber(Db db, const char *pragma)
{
    bool ok = false;
    const int n = pragmaText(db, pragma).toInt(&ok);
    return ok ? n : -1;
}

MaintenanceResult restoreSqlite(db::Sqlca &sqlca, const QString &source, const Progress &progress, int lockWaitMs)
{
    const QString live = sqliteFile(sqlca);
    SqliteHandle backup;
    int rc = sqlite3_open_v2(QFile::encodeName(source).constData(), &backup.db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK)
        return sqliteError(backup.db, rc);
    // A live file in WAL mode takes no pages of another size: a backup with
    // other pages is first rewritten, privately, with the live file's pages,
    // and that copy is checked and restored.
    const QString resized = pathOf(QStringLiteral(".ruvo-restore-pages.part")); // longer than any backup name
    struct Cleanup {
        QString path;
        ~Cleanup() { if (!path.isEmpty()) removeFileSet(path); }
    } cleanup;
    const int livePages = pragmaNumber(live, "page_size");
    if (livePages > 0 && livePages != pragmaNumber(backup.db, "page_size") && pragmaText(live, "journal_mode") == "wal") {
        cleanup.path = resized;
        if (!createPrivateFile(resized))
            return unwritable(resized);
        char *sql = sqlite3_mprintf("PRAGMA page_size = %d; VACUUM INTO %Q", livePages, QFile::encodeName(resized).constData());
        rc = sqlite3_exec(backup.db, sql, nullptr, nullptr, nullptr);
        sqlite3_free(sql);
        if (rc != SQLITE_OK)
            return sqliteError(backup.db, rc);
        sqlite3_close_v2(backup.db);
        backup.db = nullptr;
        rc = sqlite3_open_v2(QFile::encodeName(resized).constData(), &backup.db, SQLITE_OPEN_READONLY, nullptr);
        if (rc != SQLITE_OK)
            return sqliteError(backup.db, rc);
    }
    // The backup is checked before anything reaches the live database, and
    // the checks and the copy read it in one read transaction on this one
    // connection: what is copied is what was checked, a damaged or foreign
    // file never reaches the live one.
    rc = sqlite3_exec(backup.db, "BEGIN", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return sqliteError(backup.db, rc);
    MaintenanceResult r = checkDatabase(backup.db);
    if (r.status == MaintenanceResult::Done) {
        // Our own connection holds no statement over the tables meanwhile.
        const db::ConnectionSettings settings = sqlca.settings();
        sqlca.disconnect();
        r = copyIntoLive(backup.db, live, progress, lockWaitMs);
        if (!sqlca.connect(settings)) {
            if (r.text.isEmpty())
                r = {MaintenanceResult::ReconnectFailed, sqlca.sqldbcode, sqlca.sqlerrtext};
            r.status = MaintenanceResult::ReconnectFailed;
        }
    }
    return r;
}

// ---------------------------------------------------------------- PostgreSQL

// The relations of the connection's schema, each with the table that owns it
// (a sequence of an identity or serial column) or itself; the caller adds
// its own conditions after "AND ".
const QString OwnedRelations = QStringLiteral(
        "SELECT c.relname, coalesce(t.relname, c.relname) FROM pg_class c "
        "JOIN pg_namespace n ON n.oid = c.relnamespace "
        "LEFT JOIN pg_depend d ON c.relkind = 'S' AND d.classid = 'pg_class'::regclass AND d.objid = c.oid "
        "AND d.refclassid = 'pg_class'::regclass AND d.deptype IN ('a', 'i') "
        "LEFT JOIN pg_class t ON t.oid = d.refobjid "
        "WHERE n.nspname = current_schema() AND ");

// A name as a pg_dump pattern that matches it alone: quoted, so that no
// character of it is read as a wildcard or a separator.
QString dumpPattern(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// One value read in a unit of its own, ended before the next step.
std::optional<QVariant> readOne(db::Sqlca &sqlca, const QString &sql)
{
    db::Transaction look(sqlca, db::Transaction::Mode::Read);
    return sqlca.scalar(sql);
}

// The connection's schema, and in `others` the tables, views and sequences in
// it that are not the system's (a sequence is the system's when one of its
// tables owns it).
std::optional<QString> ownObjectsOnly(db::Sqlca &sqlca, QStringList *others)
{
    db::Transaction look(sqlca, db::Transaction::Mode::Read);
    const std::optional<QVariant> schema = sqlca.scalar(QStringLiteral("SELECT current_schema()"));
    if (!schema || schema->toString().isEmpty())
        return std::nullopt;
    db::Rows rows = sqlca.exec(OwnedRelations + QStringLiteral("c.relkind IN ('r', 'p', 'v', 'm', 'S', 'f') ORDER BY 1"));
    const SchemaShape &ours = systemShape();
    while (rows.next()) {
        const QString kind = ours.value(rows.text(1)).kind;
        const bool own = rows.text(0) == rows.text(1) ? !kind.isEmpty() : kind == QLatin1String("table");
        if (!own)
            *others << rows.text(0);
    }
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    return schema->toString();
}

MaintenanceResult backupPostgres(db::Sqlca &sqlca, const QString &target, const ServerAccount &account,
                                 const Progress &progress)
{
    const QString part = target + QStringLiteral(".part");
    // pg_dump writes into the existing file and keeps its permissions.
    if (!createPrivateFile(part))
        return unwritable(part);
    // Only the system's own objects go into the backup, so that it restores
    // as a backup of this system: not the tables, views and sequences of
    // others kept in the system's schema (a table of the database
    // administrator's own, say).
    QStringList others;
    const std::optional<QString> schema = ownObjectsOnly(sqlca, &others);
    if (!schema)
        return failed(sqlca.sqldbcode.isEmpty() ? QStringLiteral("-1") : sqlca.sqldbcode,
                      QStringLiteral("无法读取数据库中的对象：") + sqlca.sqlerrtext);
    // The schema the client works in, and that alone.
    ServerTarget server = serverOf(sqlca);
    server.schema = *schema;
    QStringList args = connectionArguments(server, account);
    for (const QString &name : others)
        args << QStringLiteral("--exclude-table=") + dumpPattern(*schema) + u'.' + dumpPattern(name);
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
        const std::optional<QVariant> pid = [this] {
            db::Transaction look(m_sqlca, db::Transaction::Mode::Read);
            return m_sqlca.scalar(
                QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = ? AND wait_event_type = 'Lock'"),
                {m_appName});
        }();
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
        db::Transaction cancel(m_sqlca, db::Transaction::Mode::Read);
        m_cancelled = m_sqlca.scalar(QStringLiteral("SELECT pg_cancel_backend(?)"), {*pid}).value_or(false).toBool();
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

// After a restore: the client's account reads and writes every table of the
// system and the sequences of their identity columns; otherwise the failure
// names what it cannot use. Objects of the schema that are not the system's
// (a table of the database administrator's own, say) are no failure: the
// restore leaves them alone, and the result's text mentions those the client
// cannot use as a note.
MaintenanceResult checkClientRights(db::Sqlca &sqlca, const QString &clientRole)
{
    db::Transaction look(sqlca, db::Transaction::Mode::Read);
    db::Rows rows = sqlca.exec(OwnedRelations + QStringLiteral(
        "c.relkind IN ('r', 'p', 'S') AND NOT CASE WHEN c.relkind = 'S' "
        "THEN has_sequence_privilege(c.oid, 'USAGE, SELECT, UPDATE') "
        "ELSE has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE') END ORDER BY 1"));
    const SchemaShape &ours = systemShape();
    QStringList refused, foreign;
    while (rows.next()) {
        if (ours.value(rows.text(1)).kind == QLatin1String("table"))
            refused << rows.text(0);
        else
            foreign << rows.text(0);
    }
    if (sqlca.sqlcode < 0)
        return failed(sqlca.sqldbcode, QStringLiteral("无法检查恢复后的数据表权限：") + sqlca.sqlerrtext);
    const auto some = [](const QStringList &names) {
        const int shown = 10;
        QString text = names.mid(0, shown).join(QStringLiteral("、"));
        if (names.size() > shown)
            text += QStringLiteral("等 %1 个对象").arg(names.size());
        return text;
    };
    if (!refused.isEmpty())
        return failed(QStringLiteral("-1"),
                      QStringLiteral("数据已恢复，但本系统连接数据库的帐户 %1 不能读写：%2。请用维护帐户把这些对象的所有者改为 %1 后再使用本系统。")
                          .arg(clientRole, some(refused)));
    MaintenanceResult done{MaintenanceResult::Done, {}, {}};
    if (!foreign.isEmpty())
        done.text = QStringLiteral("注意：数据库中还有不属于本系统的对象 %1，恢复没有改动它们，本系统连接数据库的帐户 %2 也不能读写它们。")
                        .arg(some(foreign), clientRole);
    return done;
}

MaintenanceResult restorePostgres(db::Sqlca &sqlca, const QString &source, const ServerAccount &account,
                                  const Progress &progress, int lockWaitMs)
{
    // The restore replaces the client's data in the schema the client works
    // in, and nothing else.
    ServerTarget target = serverOf(sqlca);
    const std::optional<QVariant> schema = readOne(sqlca, QStringLiteral("SELECT current_schema()"));
    if (!schema || schema->toString().isEmpty())
        return failed(sqlca.sqldbcode.isEmpty() ? QStringLiteral("-1") : sqlca.sqldbcode,
                      QStringLiteral("无法读取本系统使用的数据库模式：") + sqlca.sqlerrtext);
    target.schema = schema->toString();
    const db::ConnectionSettings settings = sqlca.settings();
    db::ConnectionSettings maintenance = settings;
    maintenance.user = account.user;
    maintenance.password = account.password;
    // A file pg_restore cannot read, or that is not a backup of this system,
    // is refused before anything is touched; so is a restore that other
    // objects on the system's tables would make fail.
    QByteArray restoreList;
    MaintenanceResult r = checkArchive(maintenance, source, target.schema, account, progress, &restoreList);
    if (r.status != MaintenanceResult::Done)
        return r;
    if (r = restoreBlockers(sqlca, target.schema); r.status != MaintenanceResult::Done)
        return r;
    // The restored objects belong to the client's own account, whatever
    // account runs the restore: the maintenance account takes the client's
    // role for the whole restore (and fails, changing nothing, when it may
    // not).
    const QString clientRole = readOne(sqlca, QStringLiteral("SELECT current_user")).value_or(QVariant()).toString();
    if (clientRole.isEmpty())
        return failed(sqlca.sqldbcode.isEmpty() ? QStringLiteral("-1") : sqlca.sqldbcode,
                      QStringLiteral("无法读取本系统连接数据库的帐户：") + sqlca.sqlerrtext);
    // Only the checked entries are restored.
    QTemporaryDir work;
    const QString listPath = work.filePath(QStringLiteral("restore.list"));
    QFile list(listPath);
    if (!work.isValid() || !list.open(QIODevice::WriteOnly) || list.write(restoreList) != restoreList.size() || !list.flush())
        return failed(QStringLiteral("-1"), QStringLiteral("无法写入临时文件：") + listPath);
    list.close();
    // Our own connection holds no lock and no prepared statement over the
    // tables that are replaced.
    sqlca.disconnect();
    // The list names every entry restored (pg_restore takes no schema then).
    target.schema.clear();
    QStringList args = connectionArguments(target, account);
    args << QStringLiteral("--clean") << QStringLiteral("--if-exists") << QStringLiteral("--single-transaction")
         << QStringLiteral("--no-owner") << QStringLiteral("--no-privileges") << QStringLiteral("--role=") + clientRole
         << QStringLiteral("--use-list=") + listPath << source;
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
    MaintenanceResult r = sqlca.dialect().isSqlite() ? backupSqlite(sqlca, target, progress)
                                                     : backupPostgres(sqlca, target, account, progress);
    if (r.status == MaintenanceResult::Done)
        r.text = QStringLiteral("备份文件：") + QDir::toNativeSeparators(target);
    return r;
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
    return sqlca.dialect().isSqlite() ? restoreSqlite(sqlca, source, progress, lockWaitMs)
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
