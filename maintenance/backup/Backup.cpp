#include "maintenance/backup/Backup.h"

#include "maintenance/backup/PgArchive.h"
#include "maintenance/backup/RowSums.h"
#include "maintenance/backup/SchemaShape.h"
#include "platform/db/RestoreNotice.h"
#include "platform/db/Schema.h"

#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/db/ExamLock.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QThread>
#include <QVersionNumber>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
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

MaintenanceResult unwritable(const QString &path)
{
    return failed(QStringLiteral("-1"), QStringLiteral("无法写入备份文件：") + path);
}

QString pathOf(const QString &name)
{
    return QDir(backupFolder()).filePath(name.trimmed());
}

// The work folders of backups and restores: in the backup folder, each with
// the lock of the process that uses it, so that what a process killed midway
// left behind is known as such and removed (removeLeftovers).
const QLatin1String WorkPrefix(".ruvo-work-");
const QLatin1String WorkLock(".lock");

// A folder of its own for the files of one backup or restore (the copy being
// written, the tools' lists), private to its owner and locked while it
// lives; removed with everything in it at the end.
class WorkFolder
{
public:
    WorkFolder() : m_dir(QDir(backupFolder()).filePath(WorkPrefix + QStringLiteral("XXXXXX")))
    {
        if (!m_dir.isValid())
            return;
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_lock = std::make_unique<QLockFile>(m_dir.filePath(WorkLock));
        m_lock->setStaleLockTime(0); // stale only once its process has gone
        m_locked = m_lock->tryLock(0);
    }
    bool ok() const { return m_dir.isValid() && m_locked; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir; // removed last, after the lock
    std::unique_ptr<QLockFile> m_lock;
    bool m_locked = false;
};

// The backup folder as the settings name it, without making it.
QString configuredBackupFolder()
{
    const QString dir = platform::Settings::text(QString::fromLatin1(BackupDirSetting)).trimmed();
    return dir.isEmpty() ? platform::dataDir() + QStringLiteral("/backup") : dir;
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
            sqlite3_close_v2(db); // a transaction still open is rolled back
    }
};

// A connection that trusts no definition of a file and loads no extension.
void distrustFilesOf(sqlite3 *db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
}

// What a constraint the rows of a backup break says, by SQLite's code.
QString constraintKind(int code)
{
    switch (code) {
    case SQLITE_CONSTRAINT_NOTNULL:
        return QStringLiteral("有必填的列为空");
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_ROWID:
        return QStringLiteral("有重复的键值");
    case SQLITE_CONSTRAINT_CHECK:
        return QStringLiteral("有不满足检查条件的值");
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return QStringLiteral("有记录引用了不存在的记录");
    default:
        return QStringLiteral("数据格式不正确");
    }
}

MaintenanceResult sqliteError(sqlite3 *db, int rc)
{
    return failed(QString::number(db ? sqlite3_extended_errcode(db) : rc),
                  QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

// Opens a read transaction on `db` (its first read): what it reads from now
// on is the database as it stands, until the handle ends.
int beginRead(sqlite3 *db)
{
    sqlite3_stmt *first = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &first, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(first) == SQLITE_ROW ? SQLITE_OK : sqlite3_errcode(db);
    sqlite3_finalize(first);
    return rc;
}

// Copies the database `from` into the file `to` (created or overwritten),
// one state of it, with the check values of its rows (RowSums.h): the copy
// reads the source in one read transaction held from its first page to its
// last, so that another client's commit between two steps neither starts
// the copy again nor gets into it (the write-ahead log keeps the pages read
// as they were); the other clients write on meanwhile. The rows are summed
// on a thread of their own, through a second handle whose read transaction
// begins at the same state: both begin while a third handle holds the
// write lock for that moment, so that no commit comes between them.
// Progress is reported step by step; the file is synced once, at the end.
MaintenanceResult copyDatabase(const QString &from, const QString &to, const Progress &progress)
{
    SqliteHandle source, summed, target;
    int rc = sqlite3_open_v2(QFile::encodeName(from).constData(), &source.db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK)
        return sqliteError(source.db, rc);
    rc = sqlite3_open_v2(QFile::encodeName(from).constData(), &summed.db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK)
        return sqliteError(summed.db, rc);
    rc = sqlite3_open_v2(QFile::encodeName(to).constData(), &target.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                         nullptr);
    if (rc != SQLITE_OK)
        return sqliteError(target.db, rc);
    {
        SqliteHandle writer;
        rc = sqlite3_open_v2(QFile::encodeName(from).constData(), &writer.db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK)
            return sqliteError(writer.db, rc);
        sqlite3_busy_timeout(writer.db, db::standingWait());
        rc = sqlite3_exec(writer.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
            return {MaintenanceResult::Busy, QString::number(rc), db::DatabaseBusyText};
        if (rc != SQLITE_OK)
            return sqliteError(writer.db, rc);
        for (sqlite3 *reader : {source.db, summed.db}) {
            if ((rc = sqlite3_exec(reader, "BEGIN", nullptr, nullptr, nullptr)) != SQLITE_OK
                || (rc = beginRead(reader)) != SQLITE_OK)
                return sqliteError(reader, rc);
        }
    } // (the write lock goes with its handle)
    std::atomic_bool stop = false;
    std::optional<RowSums> sums;
    std::thread summing([&] { sums = computeRowSums(summed.db, "main", &stop); });
    struct Joined {
        std::thread &thread;
        std::atomic_bool &stop;
        ~Joined()
        {
            stop = true;
            if (thread.joinable())
                thread.join();
        }
    } joined{summing, stop};
    // The copy is written unsynced; the commit of its check values syncs it.
    if ((rc = sqlite3_exec(target.db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr)) != SQLITE_OK)
        return sqliteError(target.db, rc);
    sqlite3_backup *copy = sqlite3_backup_init(target.db, "main", source.db, "main");
    if (!copy)
        return sqliteError(target.db, SQLITE_ERROR);
    // A few hundred steps whatever the size: progress without slowing the copy.
    int chunk = 4096;
    int total = 0;
    do {
        rc = sqlite3_backup_step(copy, chunk);
        total = sqlite3_backup_pagecount(copy);
        chunk = std::max(4096, total / 200);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            QThread::msleep(20);
            continue;
        }
        if (progress && !progress(total - sqlite3_backup_remaining(copy), qint64(total) + 1)) {
            sqlite3_backup_finish(copy);
            return cancelled();
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(copy);
    if (rc != SQLITE_DONE)
        return sqliteError(target.db, rc);
    summing.join();
    if (!sums)
        return sqliteError(summed.db, sqlite3_errcode(summed.db));
    // The copy stands alone as one file, whatever journal the original
    // keeps, and carries the check values of its rows.
    if ((rc = sqlite3_exec(target.db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr)) != SQLITE_OK
        || (rc = sqlite3_exec(target.db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr)) != SQLITE_OK
        || (rc = sqlite3_exec(target.db, "BEGIN", nullptr, nullptr, nullptr)) != SQLITE_OK)
        return sqliteError(target.db, rc);
    if (!writeRowSums(target.db, *sums) || (rc = sqlite3_exec(target.db, "COMMIT", nullptr, nullptr, nullptr)) != SQLITE_OK)
        return sqliteError(target.db, sqlite3_errcode(target.db));
    if (progress && !progress(qint64(total) + 1, qint64(total) + 1))
        return cancelled();
    return {MaintenanceResult::Done, {}, {}};
}

// The file `source` as a backup: damaged or cut short, in words that say
// what to do.
MaintenanceResult backupDamaged(int code, const QString &source)
{
    return failed(QString::number(code),
                  QStringLiteral("备份文件 %1 已损坏或不完整，不能用它恢复，未作任何改动。请用一个完整的备份文件恢复。")
                      .arg(QDir::toNativeSeparators(source)));
}

// A backup that cannot be read, in words that say what to do. `rc` is the
// failure met; the handle's own error, when it has one, tells it more
// exactly.
MaintenanceResult backupUnreadable(sqlite3 *db, int rc, const QString &source)
{
    int code = rc;
    if (db && rc != SQLITE_CANTOPEN && sqlite3_extended_errcode(db) != SQLITE_OK)
        code = sqlite3_extended_errcode(db);
    const int primary = code & 0xff;
    if (code == SQLITE_READONLY_ROLLBACK || QFileInfo::exists(source + QStringLiteral("-journal")))
        return failed(QString::number(code),
                      QStringLiteral("备份文件 %1 旁有未写完的日志文件 %1-journal：备份没有完成，不能用它恢复，未作任何改动。"
                                     "请用一个完整的备份文件恢复。")
                          .arg(QDir::toNativeSeparators(source)));
    if (primary == SQLITE_OK || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT
        || primary == SQLITE_IOERR || primary == SQLITE_CONSTRAINT || primary == SQLITE_MISMATCH
        || primary == SQLITE_RANGE)
        return backupDamaged(code, source);
    if (primary == SQLITE_CANTOPEN || primary == SQLITE_PERM || primary == SQLITE_AUTH)
        return failed(QString::number(code), QStringLiteral("无法打开备份文件 %1：请检查该文件是否存在、本系统的用户能否读取它。")
                                                 .arg(QDir::toNativeSeparators(source)));
    if (primary == SQLITE_NOMEM || primary == SQLITE_FULL)
        return failed(QString::number(code), QStringLiteral("读取备份文件 %1 时内存或磁盘空间不足，未作任何改动。")
                                                 .arg(QDir::toNativeSeparators(source)));
    return backupDamaged(code, source);
}

// One statement of the restore's own on `db`; SQLITE_OK or the failure.
int runOn(sqlite3 *db, const QString &sql)
{
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
}

// The first answer of `PRAGMA pragma` on `db` into `answer`; SQLITE_OK or the
// failure.
int firstAnswer(sqlite3 *db, const char *pragma, QByteArray *answer)
{
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(db, (QByteArray("PRAGMA ") + pragma).constData(), -1, &st, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW)
        *answer = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The backup `source` as a read-only address for SQLite.
QByteArray readOnlyUri(const QString &source)
{
    return QUrl::fromLocalFile(QFileInfo(source).absoluteFilePath()).toEncoded() + "?mode=ro";
}

// The backup's own check, on a connection and a thread of its own while its
// rows are copied: the structure of every page, the NOT NULL and CHECK
// constraints (quick_check), then its indexes against its rows
// (integrity_check), then the rows against the check values written with
// the backup, where it carries them (RowSums.h). It reads the file under its
// own read lock while the copy holds one, so no writer comes between the two.
class BackupCheck
{
public:
    explicit BackupCheck(const QString &source) : m_source(source), m_thread([this] { run(); }) {}
    ~BackupCheck()
    {
        if (!m_thread.joinable())
            return;
        interrupt();
        m_thread.join();
    }
    BackupCheck(const BackupCheck &) = delete;
    BackupCheck &operator=(const BackupCheck &) = delete;
    // Ends the check early; its answer no longer counts.
    void interrupt()
    {
        const std::lock_guard lock(m_mutex);
        m_interrupted = true;
        m_stop = true;
        if (m_db)
            sqlite3_interrupt(m_db);
    }
    // Done when the backup is sound, once the check has ended: a fault of
    // the file first, then rows unlike those the backup was made with.
    MaintenanceResult result()
    {
        join();
        return m_result.status != MaintenanceResult::Done ? m_result : m_sums;
    }
    // The check's fault of the file if it found one, otherwise `other`,
    // otherwise rows unlike those the backup was made with.
    MaintenanceResult firstOr(const MaintenanceResult &other)
    {
        join();
        if (m_result.status != MaintenanceResult::Done)
            return m_result;
        return other.status != MaintenanceResult::Done ? other : m_sums;
    }

private:
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    void run()
    {
        SqliteHandle h;
        const int rc =
            sqlite3_open_v2(readOnlyUri(m_source).constData(), &h.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        if (rc != SQLITE_OK) {
            m_result = backupUnreadable(h.db, rc, m_source);
            return;
        }
        distrustFilesOf(h.db);
        {
            const std::lock_guard lock(m_mutex);
            if (m_interrupted)
                return;
            m_db = h.db;
        }
        m_result = check(h.db);
        if (m_result.status == MaintenanceResult::Done)
            m_sums = compareSums(h.db);
        const std::lock_guard lock(m_mutex); // (the handle's end ends its read)
        m_db = nullptr;
    }
    MaintenanceResult check(sqlite3 *db)
    {
        QStringList problems;
        sqlite3_stmt *st = nullptr;
        int rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK && (rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr)) == SQLITE_OK) {
            while ((rc = sqlite3_step(st)) == SQLITE_ROW)
                problems << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE && rc != SQLITE_OK)
            return backupUnreadable(db, rc, m_source);
        // A page, a record, a NOT NULL or CHECK constraint broken: the
        // check ran, so the handle holds no error of its own.
        if (problems != QStringList{QStringLiteral("ok")})
            return backupDamaged(SQLITE_CORRUPT, m_source);
        QByteArray answer;
        if ((rc = firstAnswer(db, "integrity_check", &answer)) != SQLITE_OK)
            return backupUnreadable(db, rc, m_source);
        if (answer != "ok")
            return failed(QString::number(SQLITE_CORRUPT),
                          QStringLiteral("备份文件 %1 未通过完整性检查(索引与数据不一致)：它已损坏，不能用它恢复，未作任何改动。"
                                         "请用另一个备份文件恢复。")
                              .arg(QDir::toNativeSeparators(m_source)));
        return {MaintenanceResult::Done, {}, {}};
    }
    MaintenanceResult compareSums(sqlite3 *db)
    {
        bool unreadable = false;
        const std::optional<RowSums> stored = storedRowSums(db, "main", &unreadable);
        if (unreadable)
            return backupUnreadable(db, sqlite3_errcode(db), m_source);
        if (!stored)
            return {MaintenanceResult::Done, {}, {}}; // a backup of an earlier release carries none
        const std::optional<RowSums> found = computeRowSums(db, "main", &m_stop);
        if (!found)
            return backupUnreadable(db, sqlite3_errcode(db), m_source);
        const QString table = firstDifferentTable(*stored, *found);
        if (table.isEmpty())
            return {MaintenanceResult::Done, {}, {}};
        return failed(QStringLiteral("-1"),
                      QStringLiteral("备份文件 %1 中数据表 %2 的数据与备份时记下的校验值不符：该文件在备份之后已损坏或被改动，"
                                     "不能用它恢复，未作任何改动。请用另一个备份文件恢复。")
                          .arg(QDir::toNativeSeparators(m_source), table));
    }

    const QString m_source;
    std::mutex m_mutex;
    sqlite3 *m_db = nullptr;
    bool m_interrupted = false;
    std::atomic_bool m_stop = false;
    MaintenanceResult m_result{MaintenanceResult::Failed, QStringLiteral("-1"), {}};
    MaintenanceResult m_sums{MaintenanceResult::Done, {}, {}};
    std::thread m_thread; // last: it starts at once
};

// Done when the database attached as "bk" to `db` holds the system's
// definitions and nothing else (but the check values a backup carries), of
// the system's version.
MaintenanceResult checkDefinitions(sqlite3 *db, const QString &source)
{
    sqlite3_stmt *st = nullptr;
    // Every definition the system's, and nothing else: a backup of another
    // program, or one with an object missing or added, is no backup of this
    // system (its definitions are never used: the restore takes its rows).
    const SqliteDefinitions &expected = systemDefinitions();
    SqliteDefinitions found;
    if (expected.empty())
        return failed(QStringLiteral("-1"), QStringLiteral("找不到数据库的建立脚本"));
    if (!sqliteDefinitions(db, &found, "bk"))
        return backupUnreadable(db, sqlite3_errcode(db), source);
    // The table of check values, exactly as a backup writes it.
    const QString sums = QString::fromLatin1(RowSumsTable);
    const QString sumsSql = normalizedSql(QString::fromLatin1(RowSumsDefinition));
    std::erase_if(found, [&](const SqliteObject &o) {
        return o.type == QLatin1String("table") && o.name == sums && o.table == sums && o.sql == sumsSql;
    });
    if (const QString difference = definitionDifference(expected, found); !difference.isEmpty())
        return notOurBackup(difference);
    QStringList versions;
    if (sqlite3_prepare_v2(db, "SELECT quote(version) FROM bk.t_schema_version LIMIT 5", -1, &st, nullptr) != SQLITE_OK)
        return backupUnreadable(db, sqlite3_errcode(db), source);
    while (sqlite3_step(st) == SQLITE_ROW)
        versions << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (versions != QStringList{QString::number(db::SchemaVersion)})
        return wrongVersion(versions.join(QStringLiteral("、")));
    return {MaintenanceResult::Done, {}, {}};
}

QString quotedName(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Before anything else: the file opens as an SQLite database of the
// system's text encoding (another encoding could not even be attached).
MaintenanceResult checkBackupFile(const QString &source)
{
    SqliteHandle h;
    int rc = sqlite3_open_v2(readOnlyUri(source).constData(), &h.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK)
        return backupUnreadable(h.db, rc, source);
    distrustFilesOf(h.db);
    QByteArray encoding;
    if ((rc = firstAnswer(h.db, "encoding", &encoding)) != SQLITE_OK)
        return backupUnreadable(h.db, rc, source);
    if (encoding != "UTF-8")
        return notOurBackup(QStringLiteral("它的文本编码为 %1，本系统的备份为 UTF-8").arg(QString::fromLatin1(encoding)));
    return {MaintenanceResult::Done, {}, {}};
}

// Replaces every row of the live database `live` with the rows of the backup
// `source`, and takes nothing else of it, in one write transaction of the
// live file begun before anything of the backup is read: from the first
// step every other client's write waits for the restore (and ends busy after
// its own bound), so that no write is stored and then thrown away. The
// backup is attached read-only to a connection that trusts no definition of
// a file and loads no extension; once its definitions were found to be the
// system's, each of the system's tables gets its rows through a statement
// written here with the system's column lists (every constraint checked as
// the rows go in), after its own rows are deleted. Numbering follows the
// rows. Nothing changes unless every key holds and the backup's own check
// passes; then every other client learns at its next action that the data
// was replaced (db::restoreMarks).
MaintenanceResult copyRowsIntoLive(const QString &source, const QString &live, const Progress &progress,
                                   int lockWaitMs)
{
    if (MaintenanceResult r = checkBackupFile(source); r.status != MaintenanceResult::Done)
        return r;
    SqliteHandle h;
    int rc = sqlite3_open_v2(QFile::encodeName(live).constData(), &h.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI,
                             nullptr);
    if (rc != SQLITE_OK)
        return sqliteError(h.db, rc);
    distrustFilesOf(h.db);
    sqlite3_busy_timeout(h.db, std::max(0, lockWaitMs));
    // The keys are checked once every table holds its rows (the cascade
    // from the staff to the bars must not fire as the rows give way).
    if ((rc = runOn(h.db, QStringLiteral("PRAGMA trusted_schema = OFF"))) != SQLITE_OK
        || (rc = runOn(h.db, QStringLiteral("PRAGMA foreign_keys = OFF"))) != SQLITE_OK
        || (rc = runOn(h.db, QStringLiteral("PRAGMA cache_size = -65536"))) != SQLITE_OK)
        return sqliteError(h.db, rc);
    {
        sqlite3_stmt *attach = nullptr;
        const QByteArray uri = readOnlyUri(source);
        rc = sqlite3_prepare_v2(h.db, "ATTACH DATABASE ? AS bk", -1, &attach, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_text(attach, 1, uri.constData(), int(uri.size()), SQLITE_TRANSIENT);
            rc = sqlite3_step(attach);
        }
        sqlite3_finalize(attach);
        if (rc != SQLITE_DONE)
            return backupUnreadable(h.db, rc, source);
    }
    // The live file's write lock, waiting at most lockWaitMs for it; the
    // backup is read in the same transaction (what is copied is what was
    // checked).
    rc = runOn(h.db, QStringLiteral("BEGIN IMMEDIATE"));
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        return {MaintenanceResult::Busy, QString::number(rc), db::DatabaseBusyText};
    if (rc != SQLITE_OK)
        return sqliteError(h.db, rc);
    const QStringList &tables = systemTables();
    qsizetype done = 0;
    if (progress && !progress(done, tables.size() + 1))
        return cancelled(); // (the handle's end rolls back)
    BackupCheck check(source);
    MaintenanceResult r = checkDefinitions(h.db, source);
    if (r.status != MaintenanceResult::Done)
        return check.firstOr(r);
    for (const QString &table : tables) {
        if ((rc = runOn(h.db, QStringLiteral("DELETE FROM main.%1").arg(quotedName(table)))) != SQLITE_OK)
            return check.firstOr(sqliteError(h.db, rc));
    }
    // Numbering follows the rows copied.
    if ((rc = runOn(h.db, QStringLiteral("DELETE FROM main.sqlite_sequence"))) != SQLITE_OK)
        return check.firstOr(sqliteError(h.db, rc));
    const QMap<QString, QStringList> &columns = systemColumns();
    for (const QString &table : tables) {
        QStringList names;
        for (const QString &c : columns.value(table))
            names << quotedName(c);
        if (names.isEmpty())
            return check.firstOr(failed(QStringLiteral("-1"), QStringLiteral("找不到数据库的建立脚本")));
        const QString list = names.join(QStringLiteral(", "));
        rc = runOn(h.db, QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM bk.%1").arg(quotedName(table), list));
        if ((rc & 0xff) == SQLITE_CONSTRAINT)
            return check.firstOr(
                failed(QString::number(sqlite3_extended_errcode(h.db)),
                       QStringLiteral("备份文件中数据表 %1 的数据不符合本系统的约束(%2)，不能用它恢复，未作任何改动。")
                           .arg(table, constraintKind(sqlite3_extended_errcode(h.db)))));
        if (rc != SQLITE_OK)
            return check.firstOr(backupUnreadable(h.db, rc, source));
        if (progress && !progress(++done, tables.size() + 1))
            return cancelled();
    }
    // Every key holds, and the backup is whole, before it replaces anything.
    {
        sqlite3_stmt *st = nullptr;
        QString broken;
        rc = sqlite3_prepare_v2(h.db, "PRAGMA main.foreign_key_check", -1, &st, nullptr);
        if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            broken = QStringLiteral("备份文件中数据表 %1 的第 %2 行引用了数据表 %3 中不存在的记录，不能用它恢复，未作任何改动。")
                         .arg(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))),
                              QString::number(sqlite3_column_int64(st, 1)),
                              QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 2))));
        sqlite3_finalize(st);
        if (rc != SQLITE_OK)
            return check.firstOr(sqliteError(h.db, rc));
        if (!broken.isEmpty())
            return check.firstOr(failed(QStringLiteral("-1"), broken));
        if (r = check.result(); r.status != MaintenanceResult::Done)
            return r;
    }
    for (const QString &mark : db::restoreMarks(db::Engine::Sqlite))
        if ((rc = runOn(h.db, mark)) != SQLITE_OK)
            return sqliteError(h.db, rc);
    rc = runOn(h.db, QStringLiteral("COMMIT"));
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        return {MaintenanceResult::Busy, QString::number(rc), db::DatabaseBusyText};
    if (rc != SQLITE_OK)
        return sqliteError(h.db, rc);
    return {MaintenanceResult::Done, {}, {}};
}

MaintenanceResult backupSqlite(db::Sqlca &sqlca, const QString &target, const Progress &progress)
{
    WorkFolder work;
    if (!work.ok())
        return unwritable(work.path());
    const QString part = work.filePath(QStringLiteral("backup.part"));
    // SQLite keeps an existing file's permissions (its journal takes them too).
    if (!platform::createPrivateFile(part))
        return unwritable(part);
    MaintenanceResult r = copyDatabase(sqliteFile(sqlca), part, progress);
    if (r.status == MaintenanceResult::Done) {
        QFile::remove(target);
        if (!QFile::rename(part, target))
            r = failed(QStringLiteral("-1"), QStringLiteral("无法写入备份文件：") + target);
    }
    return r;
}

MaintenanceResult restoreSqlite(db::Sqlca &sqlca, const QString &source, const Progress &progress, int lockWaitMs)
{
    // The client's own connection holds no transaction (each user action
    // ends its own) and, on the write-ahead log, keeps reading while the
    // restore writes; it reads the restored rows once the restore commits.
    return copyRowsIntoLive(source, sqliteFile(sqlca), progress, lockWaitMs);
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
    WorkFolder work;
    if (!work.ok())
        return unwritable(work.path());
    const QString part = work.filePath(QStringLiteral("backup.part"));
    // pg_dump writes into the existing file and keeps its permissions.
    if (!platform::createPrivateFile(part))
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
    // A wrong maintenance account is said as such.
    db::ConnectionSettings maintenance = sqlca.settings();
    maintenance.user = account.user;
    maintenance.password = account.password;
    if (MaintenanceResult r = checkMaintenanceAccount(maintenance); r.status != MaintenanceResult::Done)
        return r;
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
    return r;
}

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
    const std::optional<QVariant> schema = readOne(sqlca, QStringLiteral("SELECT current_schema()"));
    if (!schema || schema->toString().isEmpty())
        return failed(sqlca.sqldbcode.isEmpty() ? QStringLiteral("-1") : sqlca.sqldbcode,
                      QStringLiteral("无法读取本系统使用的数据库模式：") + sqlca.sqlerrtext);
    const QString liveSchema = schema->toString();
    const QString clientRole = readOne(sqlca, QStringLiteral("SELECT current_user")).value_or(QVariant()).toString();
    if (clientRole.isEmpty())
        return failed(sqlca.sqldbcode.isEmpty() ? QStringLiteral("-1") : sqlca.sqldbcode,
                      QStringLiteral("无法读取本系统连接数据库的帐户：") + sqlca.sqlerrtext);
    const db::ConnectionSettings settings = sqlca.settings();
    db::ConnectionSettings maintenance = settings;
    maintenance.user = account.user;
    maintenance.password = account.password;
    // The maintenance account connects first (a wrong one is said as
    // such), and removes what restores killed midway left on the server.
    QStringList leftovers;
    MaintenanceResult r = dropLeftoverSchemas(maintenance, &leftovers);
    if (r.status != MaintenanceResult::Done)
        return r;
    WorkFolder work;
    if (!work.ok())
        return failed(QStringLiteral("-1"), QStringLiteral("无法建立临时文件夹：") + work.path());
    {
        // From its first step the restore has the database to itself: every
        // other client's write waits for it (and ends busy after its own
        // bound), so that none is stored and then thrown away.
        db::Transaction tx(sqlca);
        if (r = takeDatabase(tx, sqlca, lockWaitMs); r.status != MaintenanceResult::Done)
            return r;
        if (progress && !progress(0, 0))
            return cancelled();
        // A file pg_restore cannot read, or that is not a backup of this
        // system, is refused before anything is changed; so is a restore that
        // other objects on the system's objects would make fail.
        if (r = checkArchive(maintenance, source, liveSchema, account, progress, QDir(work.path()));
            r.status != MaintenanceResult::Done)
            return r;
        if (r = restoreBlockers(tx, liveSchema); r.status != MaintenanceResult::Done)
            return r;
        // The client's own account writes the restored data, so the new
        // objects are its own; the file brings rows alone.
        r = replaceWithArchiveRows(tx, sqlca, source, liveSchema, account, progress, lockWaitMs, QDir(work.path()));
    }
    // A fresh session: no statement prepared over the tables replaced.
    sqlca.disconnect();
    if (!sqlca.connect(settings)) {
        r.status = MaintenanceResult::ReconnectFailed;
        return r;
    }
    if (r.status == MaintenanceResult::Done)
        r = checkClientRights(sqlca, clientRole);
    if (r.status == MaintenanceResult::Done && !leftovers.isEmpty()) {
        const QString note = QStringLiteral("注意：以前中断的恢复在数据库中留下的临时模式 %1 已经删除。")
                                 .arg(leftovers.join(QStringLiteral("、")));
        r.text = r.text.isEmpty() ? note : r.text + QChar(13) + note;
    }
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

void removeLeftovers()
{
    const QDir folder(configuredBackupFolder());
    if (!folder.exists())
        return;
    for (const QFileInfo &entry : folder.entryInfoList({WorkPrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.isSymLink())
            continue;
        QDir dir(entry.filePath());
        const QString lockPath = dir.filePath(WorkLock);
        if (QFileInfo::exists(lockPath)) {
            QLockFile lock(lockPath);
            lock.setStaleLockTime(0); // stale only once its process has gone
            if (!lock.tryLock(0))
                continue; // in use
            lock.unlock();
        } else if (entry.lastModified().secsTo(QDateTime::currentDateTime()) < 60) {
            continue; // being made just now
        }
        dir.removeRecursively();
    }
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
    removeLeftovers();
    const QString target = pathOf(name);
    MaintenanceResult r = sqlca.engine() == db::Engine::Sqlite ? backupSqlite(sqlca, target, progress)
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
    removeLeftovers();
    const QString source = pathOf(name);
    if (!QFileInfo(source).isFile())
        return failed(QStringLiteral("-1"), QStringLiteral("找不到备份文件：") + source);
    const MaintenanceResult r = sqlca.engine() == db::Engine::Sqlite ? restoreSqlite(sqlca, source, progress, lockWaitMs)
                                                           : restorePostgres(sqlca, source, account, progress, lockWaitMs);
    if (r.status == MaintenanceResult::Done)
        db::restoredHere(sqlca); // (the other clients are told)
    return r;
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
