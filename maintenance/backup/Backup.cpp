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
#include <QUrl>
#include <QThread>
#include <QVersionNumber>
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

// A backup that cannot be read, in words that say what to do.
MaintenanceResult backupUnreadable(sqlite3 *db, int rc, const QString &source)
{
    const int code = db && rc != SQLITE_CANTOPEN ? sqlite3_extended_errcode(db) : rc;
    const int primary = code & 0xff;
    if (code == SQLITE_READONLY_ROLLBACK || QFileInfo::exists(source + QStringLiteral("-journal")))
        return failed(QString::number(code),
                      QStringLiteral("备份文件 %1 旁有未写完的日志文件 %1-journal：备份没有完成，不能用它恢复，未作任何改动。"
                                     "请用一个完整的备份文件恢复。")
                          .arg(QDir::toNativeSeparators(source)));
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT || primary == SQLITE_IOERR)
        return failed(QString::number(code),
                      QStringLiteral("备份文件 %1 已损坏或不完整，不能用它恢复，未作任何改动。请用一个完整的备份文件恢复。")
                          .arg(QDir::toNativeSeparators(source)));
    return failed(QString::number(code), QStringLiteral("无法读取备份文件 %1：%2")
                                             .arg(QDir::toNativeSeparators(source),
                                                  QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))));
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

// The backup file `source` as a read-only address for SQLite.
QByteArray readOnlyUri(const QString &source)
{
    return QUrl::fromLocalFile(QFileInfo(source).absoluteFilePath()).toEncoded() + "?mode=ro";
}

// A connection that trusts no definition of a file and loads no extension.
void distrustFiles(sqlite3 *db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
}

// The backup `source` checked on a connection and a thread of its own while
// its rows are copied: the structure of every page, the NOT NULL and CHECK
// constraints (quick_check), then its indexes against its rows (the copy
// takes the index entries as stored). It reads the file under its own read
// lock while the copy holds one, so no writer comes between the two.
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
        if (m_db)
            sqlite3_interrupt(m_db);
    }
    // Done when the backup is sound, once the check has ended.
    MaintenanceResult result()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_result;
    }
    // The check's failure if it found one (the file's fault comes first),
    // otherwise `other`.
    MaintenanceResult firstOr(const MaintenanceResult &other)
    {
        const MaintenanceResult own = result();
        return own.status != MaintenanceResult::Done ? own : other;
    }

private:
    void run()
    {
        SqliteHandle h;
        const int rc =
            sqlite3_open_v2(readOnlyUri(m_source).constData(), &h.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        if (rc != SQLITE_OK) {
            m_result = backupUnreadable(h.db, rc, m_source);
            return;
        }
        distrustFiles(h.db);
        {
            const std::lock_guard lock(m_mutex);
            if (m_interrupted)
                return;
            m_db = h.db;
        }
        m_result = check(h.db);
        const std::lock_guard lock(m_mutex);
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
        if (problems != QStringList{QStringLiteral("ok")})
            return backupUnreadable(db, SQLITE_CORRUPT, m_source);
        QByteArray answer;
        if ((rc = firstAnswer(db, "integrity_check", &answer)) != SQLITE_OK)
            return backupUnreadable(db, rc, m_source);
        if (answer != "ok")
            return failed(QStringLiteral("-1"), QStringLiteral("恢复的数据未通过完整性检查：") + QString::fromUtf8(answer));
        return {MaintenanceResult::Done, {}, {}};
    }

    const QString m_source;
    std::mutex m_mutex;
    sqlite3 *m_db = nullptr;
    bool m_interrupted = false;
    MaintenanceResult m_result{MaintenanceResult::Failed, QStringLiteral("-1"), {}};
    std::thread m_thread; // last: it starts at once
};

// Done when the database attached as "bk" to `db` holds the system's
// definitions and nothing else, of the system's version.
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

// Builds the new database file `target` from the system's own set-up script
// and takes into it the rows of the backup `source`, and nothing else of it:
// the backup is attached read-only to a connection that trusts no
// definition of a file and loads no extension; each of the system's tables
// that is a plain table there gives its rows through a statement written
// here (its definitions were found to be the system's, so its columns are
// the system's). Numbering follows the rows. Done only when
// every key and constraint holds: then `h` is left open on the new
// database, its pages still in its cache for the copy into the live one.
MaintenanceResult rebuildFromRows(const QString &source, const QString &target, int pageSize, const Progress &progress,
                                  SqliteHandle &h)
{
    int rc = sqlite3_open_v2(QFile::encodeName(target).constData(), &h.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI,
                             nullptr);
    if (rc != SQLITE_OK)
        return sqliteError(h.db, rc);
    distrustFiles(h.db);
    if (pageSize > 0 && (rc = runOn(h.db, QStringLiteral("PRAGMA page_size = %1").arg(pageSize))) != SQLITE_OK)
        return sqliteError(h.db, rc);
    // The file is private and thrown away on any failure: it keeps no
    // journal and waits for no disk until it is copied into the live one,
    // and the pages last written stay in memory for the copy (64 MiB).
    if ((rc = runOn(h.db, QStringLiteral("PRAGMA trusted_schema = OFF"))) != SQLITE_OK
        || (rc = runOn(h.db, QStringLiteral("PRAGMA foreign_keys = OFF"))) != SQLITE_OK
        || (rc = runOn(h.db, QStringLiteral("PRAGMA journal_mode = OFF"))) != SQLITE_OK
        || (rc = runOn(h.db, QStringLiteral("PRAGMA synchronous = OFF"))) != SQLITE_OK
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
    // The definitions and the copy read the backup in one read transaction,
    // the file's own check beside them: what is copied is what was checked.
    if ((rc = runOn(h.db, QStringLiteral("BEGIN"))) != SQLITE_OK)
        return sqliteError(h.db, rc);
    BackupCheck check(source);
    MaintenanceResult r = checkDefinitions(h.db, source);
    if (r.status != MaintenanceResult::Done)
        return check.firstOr(r);
    const QStringList statements = db::schemaStatements(db::Engine::Sqlite);
    if (statements.isEmpty())
        return failed(QStringLiteral("-1"), QStringLiteral("找不到数据库的建立脚本"));
    for (const QString &statement : statements)
        if ((rc = runOn(h.db, statement)) != SQLITE_OK)
            return sqliteError(h.db, rc);
    const QStringList &tables = systemTables();
    qsizetype done = 0;
    for (const QString &table : tables) {
        // The set-up's fixed rows give way to the backup's.
        if ((rc = runOn(h.db, QStringLiteral("DELETE FROM main.%1").arg(quotedName(table)))) != SQLITE_OK)
            return sqliteError(h.db, rc);
    }
    for (const QString &table : tables) {
        sqlite3_stmt *st = nullptr;
        QByteArray kind;
        if (sqlite3_prepare_v2(h.db, "SELECT type FROM bk.sqlite_master WHERE name = ?", -1, &st, nullptr) == SQLITE_OK) {
            const QByteArray t = table.toUtf8();
            sqlite3_bind_text(st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW)
                kind = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
        if (kind != "table")
            return check.firstOr(notOurBackup(QStringLiteral("缺少数据表 %1").arg(table)));
        // In this form, into an empty table of the same definition without
        // triggers, SQLite copies the rows and their index entries as
        // stored: the backup's own indexes, which its check verifies against
        // its rows.
        rc = runOn(h.db, QStringLiteral("INSERT INTO main.%1 SELECT * FROM bk.%1").arg(quotedName(table)));
        if (rc == SQLITE_CONSTRAINT || (rc & 0xff) == SQLITE_CONSTRAINT)
            return check.firstOr(
                failed(QString::number(sqlite3_extended_errcode(h.db)),
                       QStringLiteral("备份文件中数据表 %1 的数据不符合本系统的约束(%2)，不能用它恢复，未作任何改动。")
                           .arg(table, QString::fromUtf8(sqlite3_errmsg(h.db)))));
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
    if ((rc = runOn(h.db, QStringLiteral("COMMIT"))) != SQLITE_OK || (rc = runOn(h.db, QStringLiteral("DETACH DATABASE bk"))) != SQLITE_OK)
        return sqliteError(h.db, rc);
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
    return firstAnswer(db, pragma, &value) == SQLITE_OK ? value : QByteArray();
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
    // The new database is built privately beside the backups (a name longer
    // than any backup's), then copied into the live file in one step.
    const QString rebuilt = pathOf(QStringLiteral(".ruvo-restore-rows.part"));
    struct Cleanup {
        QString path;
        ~Cleanup() { removeFileSet(path); }
    } cleanup{rebuilt};
    removeFileSet(rebuilt);
    if (!createPrivateFile(rebuilt))
        return unwritable(rebuilt);
    // A live file in WAL mode takes no pages of another size: the new file
    // has the live file's.
    SqliteHandle built;
    MaintenanceResult r = rebuildFromRows(source, rebuilt, pragmaNumber(live, "page_size"), progress, built);
    if (r.status != MaintenanceResult::Done)
        return r;
    // Our own connection holds no statement over the tables meanwhile.
    const db::ConnectionSettings settings = sqlca.settings();
    sqlca.disconnect();
    r = copyIntoLive(built.db, live, progress, lockWaitMs);
    if (!sqlca.connect(settings)) {
        if (r.text.isEmpty())
            r = {MaintenanceResult::ReconnectFailed, sqlca.sqldbcode, sqlca.sqlerrtext};
        r.status = MaintenanceResult::ReconnectFailed;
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
    // objects on the system's objects would make fail.
    MaintenanceResult r = checkArchive(maintenance, source, target.schema, account, progress);
    if (r.status != MaintenanceResult::Done)
        return r;
    if (r = restoreBlockers(sqlca, target.schema); r.status != MaintenanceResult::Done)
        return r;
    const QString clientRole = readOne(sqlca, QStringLiteral("SELECT current_user")).value_or(QVariant()).toString();
    if (clientRole.isEmpty())
        return failed(sqlca.sqldbcode.isEmpty() ? QStringLiteral("-1") : sqlca.sqldbcode,
                      QStringLiteral("无法读取本系统连接数据库的帐户：") + sqlca.sqlerrtext);
    // The client's own account writes the restored data, so the new objects
    // are its own; the file brings rows alone.
    r = replaceWithArchiveRows(sqlca, source, target.schema, account, progress, lockWaitMs);
    // A fresh session: no statement prepared over the tables replaced.
    sqlca.disconnect();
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
