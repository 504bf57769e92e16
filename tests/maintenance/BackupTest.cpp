// Backup and restore on both engines: the data comes back, a bad backup
// changes nothing, names are checked, and the windows' guards come in order.
#include "platform/TextLimit.h"
#include "BackupFixture.h"
#include "tests/support/HeldWrites.h"

#include "maintenance/backup/Backup.h"
#include "maintenance/backup/PgTools.h"
#include "maintenance/backup/SchemaShape.h"
#include "maintenance/backup/w_bf.h"
#include "maintenance/backup/w_hf.h"

#include "core/controls/uo_dh_edit.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace maintenance;

namespace mttest {

TEST_P(BackupTest, BackupChangeRestore)
{
    loginAdministrator();
    db().exec(QStringLiteral("UPDATE t_gzry SET zp_data = ? WHERE xh = 1"), {QByteArray(100000, 'p')});
    ASSERT_TRUE(db().commit());
    const auto before = counts();
    const QString names = staffNames();
    qint64 reported = 0;
    const MaintenanceResult b = backupDatabase(sqlca(), QStringLiteral(" bak01 "), account(), [&](qint64 done, qint64) {
        reported = std::max(reported, done);
        return true;
    });
    ASSERT_EQ(b.status, MaintenanceResult::Done) << b.code.toStdString() << " " << b.text.toStdString();
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("bak01"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("bak01.part"))));
    EXPECT_TRUE(sqlca().isConnected());

    // Change everything, then restore.
    db().exec(QStringLiteral("DELETE FROM t_ksry"));
    db().exec(QStringLiteral("UPDATE t_gzry SET xm = '改'"));
    db().exec(QStringLiteral("INSERT INTO t_khh (khh_xh, khh_mc) VALUES ('02', '新')"));
    ASSERT_TRUE(db().commit());
    const MaintenanceResult r = restoreDatabase(sqlca(), QStringLiteral("bak01"), account());
    ASSERT_EQ(r.status, MaintenanceResult::Done) << r.code.toStdString() << " " << r.text.toStdString();
    ASSERT_TRUE(sqlca().isConnected());
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(staffNames(), names);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT zp_data FROM t_gzry WHERE xh = 1")).toByteArray(), QByteArray(100000, 'p'));
    EXPECT_EQ(nextId(QStringLiteral("t_gzry")), 4) << "numbering comes back too";
    if (!isPostgres()) {
        EXPECT_GT(reported, 0);
    }
}

TEST_P(BackupTest, BadBackupChangesNothing)
{
    loginAdministrator();
    ASSERT_EQ(backupDatabase(sqlca(), QStringLiteral("good"), account()).status, MaintenanceResult::Done);
    // A truncated backup, a file of garbage and a missing one.
    QFile good(path(QStringLiteral("good")));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    good.close();
    for (const auto &[name, content] : {std::pair{"cut", bytes.left(bytes.size() / 2)},
                                        std::pair{"junk", QByteArray(8192, 'j')}}) {
        QFile f(path(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    std::vector<std::pair<const char *, QString>> cases{
        {"cut", QStringLiteral("已损坏或不完整")}, {"junk", QStringLiteral("已损坏或不完整")}, {"missing", QStringLiteral("找不到备份文件")}};
    if (!isPostgres()) {
        // A backup copied while another program was still writing it: its
        // journal lies beside it, unfinished.
        const QString hot = path(QStringLiteral("hot"));
        ASSERT_TRUE(QFile::copy(path(QStringLiteral("good")), hot));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            sqlite3 *h = nullptr;
            sqlite3_open(QFile::encodeName(hot).constData(), &h);
            sqlite3_exec(h, "PRAGMA cache_size = 1; BEGIN; UPDATE t_gzry SET zp_data = zeroblob(20000); "
                            "UPDATE t_gzry SET xm = 'x'", nullptr, nullptr, nullptr);
            ::_exit(0); // ended midway
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(QFileInfo(hot + QStringLiteral("-journal")).size() > 0);
        cases.emplace_back("hot", QStringLiteral("未写完的日志文件"));
        // Sound pages, the system's definitions, but an index that no longer
        // matches its rows: the units changed while the index was taken for
        // one of another column, then given back its own definition.
        const QString unitIndex = QStringLiteral("CREATE INDEX ix_gzry_gzdwdm ON t_gzry (gzdwdm)");
        spoilCopy(QStringLiteral("index"),
                  {QStringLiteral("PRAGMA writable_schema = ON"),
                   QStringLiteral("UPDATE sqlite_master SET sql = 'CREATE INDEX ix_gzry_gzdwdm ON t_gzry (xbdm)' "
                                  "WHERE name = 'ix_gzry_gzdwdm'"),
                   QStringLiteral("PRAGMA schema_version = 1000"), QStringLiteral("UPDATE t_gzry SET gzdwdm = NULL"),
                   QStringLiteral("UPDATE sqlite_master SET sql = '%1' WHERE name = 'ix_gzry_gzdwdm'").arg(unitIndex),
                   QStringLiteral("PRAGMA schema_version = 1001"), QStringLiteral("PRAGMA writable_schema = OFF")});
        cases.emplace_back("index", QStringLiteral("完整性检查"));
    }
    db().exec(QStringLiteral("UPDATE t_gzry SET xm = '改后'"));
    ASSERT_TRUE(db().commit());
    const auto before = counts();
    for (const auto &[name, said] : cases) {
        SCOPED_TRACE(name);
        const MaintenanceResult r = restoreDatabase(sqlca(), QString::fromLatin1(name), account());
        EXPECT_EQ(r.status, MaintenanceResult::Failed);
        EXPECT_FALSE(r.text.isEmpty());
        EXPECT_TRUE(r.text.contains(said)) << r.text.toStdString();
        ASSERT_TRUE(sqlca().isConnected());
        EXPECT_EQ(counts(), before);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_gzry WHERE xm = '改后'")).toInt(), 3);
    }
    if (isPostgres()) {
        // Wrong server account: refused by the server, nothing changed.
        const MaintenanceResult r = restoreDatabase(sqlca(), QStringLiteral("good"), {QStringLiteral("nobody"), {}});
        EXPECT_EQ(r.status, MaintenanceResult::Failed);
        ASSERT_TRUE(sqlca().isConnected());
        EXPECT_EQ(counts(), before);
    }
}

// A restore stopped from its progress at its first step or midway through
// the tables leaves the database as it was and the connection usable; the
// restore asked for again afterwards is whole.
TEST_P(BackupTest, CancelledRestoreChangesNothing)
{
    loginAdministrator();
    ASSERT_EQ(backupDatabase(sqlca(), QStringLiteral("good"), account()).status, MaintenanceResult::Done);
    db().exec(QStringLiteral("UPDATE t_gzry SET xm = '改后'"));
    ASSERT_TRUE(db().commit());
    const auto before = counts();
    for (const int stopAt : {1, 4}) {
        SCOPED_TRACE(stopAt);
        int steps = 0;
        const MaintenanceResult r = restoreDatabase(sqlca(), QStringLiteral("good"), account(),
                                                    [&](qint64, qint64) { return ++steps < stopAt; });
        EXPECT_EQ(r.status, MaintenanceResult::Cancelled) << r.text.toStdString();
        EXPECT_EQ(steps, stopAt);
        ASSERT_TRUE(sqlca().isConnected());
        EXPECT_EQ(counts(), before);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_gzry WHERE xm = '改后'")).toInt(), 3);
    }
    ASSERT_EQ(restoreDatabase(sqlca(), QStringLiteral("good"), account()).status, MaintenanceResult::Done);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_gzry WHERE xm = '改后'")).toInt(), 0);
}

// Backups hold the whole database: the files are the owner's alone, and so
// is the folder, the default one and a configured one outside the data
// folder (new or already there), whatever the process's umask.
TEST_P(BackupTest, BackupsAreTheOwnersAlone)
{
    loginAdministrator();
    const mode_t oldMask = ::umask(022);
    QTemporaryDir outside;
    ASSERT_TRUE(QDir().mkdir(outside.filePath(QStringLiteral("existing"))));
    QFile::setPermissions(outside.filePath(QStringLiteral("existing")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                              | QFile::ReadOther | QFile::ExeOther);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    const QString setting = QString::fromLatin1(BackupDirSetting);
    for (const QString &folder : {QString(), outside.filePath(QStringLiteral("new/backups")),
                                  outside.filePath(QStringLiteral("existing"))}) {
        SCOPED_TRACE(folder.toStdString());
        platform::Settings::setValue(setting, folder);
        const MaintenanceResult b = backupDatabase(sqlca(), QStringLiteral("private"), account());
        ASSERT_EQ(b.status, MaintenanceResult::Done) << b.text.toStdString();
        const QString file = path(QStringLiteral("private"));
        if (!folder.isEmpty()) {
            EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(folder).absoluteFilePath());
        }
        EXPECT_EQ(QFile::permissions(file) & (others | QFile::ReadOwner | QFile::WriteOwner),
                  QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_EQ(QFile::permissions(backupFolder()) & others, QFile::Permissions());
        // The restore reads it back.
        const MaintenanceResult r = restoreDatabase(sqlca(), QStringLiteral("private"), account());
        EXPECT_EQ(r.status, MaintenanceResult::Done) << r.text.toStdString();
    }
    platform::Settings::remove(setting);
    ::umask(oldMask);
}

// Every file a backup or a restore writes (the copy being written, the
// server tools' archives and lists in the work folder) is its owner's alone
// whenever it is looked at while the work goes on, not only once finished,
// whatever the process's umask.
TEST_P(BackupTest, WorkFilesArePrivateWhileBeingWritten)
{
    loginAdministrator();
    const mode_t oldMask = ::umask(022);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    QStringList seen, open;
    const Progress look = [&](qint64, qint64) {
        QDirIterator it(backupFolder(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (file.endsWith(QStringLiteral(".lock")))
                continue; // the work folder's lock: its process's number alone
            seen << QFileInfo(file).fileName();
            if ((QFile::permissions(file) & others) && !open.contains(file))
                open << file;
        }
        return true;
    };
    const MaintenanceResult b = backupDatabase(sqlca(), QStringLiteral("watched"), account(), look);
    ASSERT_EQ(b.status, MaintenanceResult::Done) << b.text.toStdString();
    if (!isPostgres()) { // the embedded copy reports every step it writes
        EXPECT_TRUE(seen.contains(QStringLiteral("backup.part")));
    }
    const MaintenanceResult r = restoreDatabase(sqlca(), QStringLiteral("watched"), account(), look);
    EXPECT_EQ(r.status, MaintenanceResult::Done) << r.text.toStdString();
    EXPECT_TRUE(open.isEmpty()) << open.join(u' ').toStdString();
    EXPECT_EQ(QFile::permissions(path(QStringLiteral("watched"))) & others, QFile::Permissions());
    ::umask(oldMask);
}

// A file the server tools make themselves is closed to others from its
// first byte: they run with their owner's umask alone.
TEST_P(BackupTest, FilesTheServerToolsMakeAreTheOwnersAlone)
{
    if (!isPostgres())
        GTEST_SKIP() << "the server tools serve PostgreSQL alone";
    const mode_t oldMask = ::umask(022);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("made-by-pg_dump"));
    ServerTarget server = serverOf(sqlca());
    const MaintenanceResult r = runTool(QStringLiteral("pg_dump"),
                                        connectionArguments(server, account())
                                            << QStringLiteral("--format=custom") << QStringLiteral("--file=") + file,
                                        account(), {});
    ::umask(oldMask);
    ASSERT_EQ(r.status, MaintenanceResult::Done) << r.text.toStdString();
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    EXPECT_TRUE(QFile::permissions(file) & QFile::ReadOwner);
    EXPECT_EQ(QFile::permissions(file) & others, QFile::Permissions());
}

// Another client holds a write transaction on a table the restore replaces:
// the restore (pg_restore lifts every lock timeout; the embedded database
// waits for its write lock) is cancelled after a bounded wait and rolled
// back, and the window tells the administrator what to do. The other
// client's own write then commits and stays.
// Another client holds a row (on SQLite the database) from before the
// restore asks for the tables until it has given up, then lets go: the
// restore ends busy, restores nothing, leaves the connection idle, and the
// client's next save is stored.
TEST_P(BackupTest, RestoreHeldJustPastTheBoundEndsBusyAndTheNextSaveIsStored)
{
    loginAdministrator();
    ASSERT_EQ(backupDatabase(sqlca(), QStringLiteral("held"), account()).status, MaintenanceResult::Done);
    db().exec(QStringLiteral("DELETE FROM t_khh"));
    ASSERT_TRUE(db().commit());
    constexpr int Bound = 600;
    testsupport::expectEachHeldPastTheBoundEndsBusy(
        db(), sqlca(),
        {{"restore",
          testsupport::holdingRows(QStringLiteral("UPDATE t_gzdw SET gzdwmc = gzdwmc WHERE gzdwdm = '430102001'")),
          [&] {
              const MaintenanceResult r = restoreDatabase(sqlca(), QStringLiteral("held"), account(), {}, Bound);
              return testsupport::Told{r.status == MaintenanceResult::Busy ? db::WriteResult::Busy
                                                                           : db::WriteResult::Failed,
                                       r.text};
          },
          false, 20000}},
        Bound);
}

TEST_P(BackupTest, RestoreWaitsForAnotherClientsLockABoundedTime)
{
    loginAdministrator();
    ASSERT_EQ(backupDatabase(sqlca(), QStringLiteral("locked"), account()).status, MaintenanceResult::Done);
    db().exec(QStringLiteral("DELETE FROM t_khh"));
    ASSERT_TRUE(db().commit());
    db::Sqlca other(QStringLiteral("other_client"));
    ASSERT_TRUE(other.connect(db().settings()));
    testsupport::Writes otherWrites(other);
    // Should the restore wait without limit, the server ends the other client
    // after a while and the restore would then go through.
    if (isPostgres()) {
        ASSERT_TRUE(otherWrites.run(QStringLiteral("SET idle_in_transaction_session_timeout = 30000")));
    }
    ASSERT_TRUE(otherWrites.begin());
    ASSERT_TRUE(otherWrites.run(QStringLiteral("UPDATE t_gzdw SET gzdwmc = gzdwmc WHERE gzdwdm = '430102001'")));

    const MaintenanceResult r = restoreDatabase(sqlca(), QStringLiteral("locked"), account(), {}, 1000);
    EXPECT_EQ(r.status, MaintenanceResult::Busy) << r.code.toStdString() << " " << r.text.toStdString();
    EXPECT_EQ(r.text, QStringLiteral("其他用户正在使用数据库，请等其他用户退出本系统后再试！"));
    ASSERT_TRUE(sqlca().isConnected());
    EXPECT_EQ(count(QStringLiteral("t_khh")), 0) << "nothing restored";

    // The window says so in a notice.
    auto *w = openWindow<w_hf>();
    w->endClient = [] { ADD_FAILURE() << "the client would end"; };
    w->sle_2->setText(QStringLiteral("locked"));
    w->sle_3->setText(account().user);
    w->sle_4->setText(account().password);
    messages.answer({1, 1, 1});
    press(w->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("其他用户正在使用数据库，请等其他用户退出本系统后再试！"));
    EXPECT_EQ(count(QStringLiteral("t_khh")), 0);

    // The other client's write commits and is kept; then the restore goes through.
    ASSERT_TRUE(otherWrites.run(QStringLiteral("INSERT INTO t_khh (khh_xh, khh_mc) VALUES ('09', '另一客户端')")));
    ASSERT_TRUE(otherWrites.commit());
    other.disconnect();
    EXPECT_EQ(count(QStringLiteral("t_khh")), 1) << "the other client's row";
    messages.clear();
    messages.answer({1, 1, 1});
    press(w->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("恢复成功！"));
    EXPECT_EQ(count(QStringLiteral("t_khh")), 1);
}

// Every backup can be named in the restore window: a name longer than the
// restore field takes is refused when backing up, with a message.
TEST_P(BackupTest, BackupNameFitsTheRestoreField)
{
    loginAdministrator();
    auto *b = openWindow<w_bf>();
    b->sle_3->setText(account().user);
    b->sle_4->setText(account().password);
    b->sle_2->setText(QStringLiteral("before_exam_2025_spring"));
    press(b->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("备份文件名不能超过16个字符(恢复时输入的文件名最多16个字符)！"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("before_exam_2025_spring"))));
    const MaintenanceResult r = backupDatabase(sqlca(), QStringLiteral("before_exam_2025_spring"), account());
    EXPECT_EQ(r.status, MaintenanceResult::Failed);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("before_exam_2025_spring"))));

    // The longest name goes both ways.
    b->sle_2->setText(QStringLiteral("before_exam_2025"));
    b->sle_4->setText(account().password);
    press(b->uo_1);
    EXPECT_TRUE(lastText().startsWith(QStringLiteral("备份成功！"))) << lastText().toStdString();
    auto *w = openWindow<w_hf>();
    w->endClient = [] { ADD_FAILURE() << "the client would end"; };
    EXPECT_EQ(platform::characterLimit(w->sle_2), BackupNameLimit);
    w->sle_2->setText(QStringLiteral("before_exam_2025"));
    EXPECT_EQ(w->sle_2->text(), QStringLiteral("before_exam_2025"));
    w->sle_3->setText(account().user);
    w->sle_4->setText(account().password);
    messages.answer({1, 1, 1});
    press(w->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("恢复成功！"));
}

TEST(BackupNames, Checked)
{
    const std::pair<const char *, NameCheck> cases[] = {
        {"bak01", NameCheck::Ok},         {"  BF20140908 ", NameCheck::Ok}, {"备份20150106", NameCheck::Ok},
        {"it's", NameCheck::Ok},          {"", NameCheck::Empty},           {"   ", NameCheck::Empty},
        {"../x", NameCheck::NotPlain},    {"a/b", NameCheck::NotPlain},     {"a\\b", NameCheck::NotPlain},
        {"..", NameCheck::NotPlain},      {"a..b", NameCheck::NotPlain},    {"/etc/passwd", NameCheck::NotPlain},
        {"a\tb", NameCheck::NotPlain},
        {"abcdefghijklmnop", NameCheck::Ok},      {"  abcdefghijklmnop  ", NameCheck::Ok},
        {"备份二〇二五年春季考试之前的数据", NameCheck::Ok}, {"abcdefghijklmnopq", NameCheck::TooLong},
        {"before_exam_2025_spring", NameCheck::TooLong},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(checkBackupName(QString::fromUtf8(name)), expected) << name;
}

TEST_P(BackupTest, WindowGuardsInOrder)
{
    loginAdministrator();
    auto *w = openWindow<w_hf>();
    w->endClient = [] { ADD_FAILURE() << "the client would end"; };
    w->sle_3->setText(account().user);
    w->sle_4->setText(account().password);
    // Name first, then the three questions, then the operator.
    w->sle_2->setText(QStringLiteral("   "));
    press(w->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("请先输入备份文件名(如：bak01、备份20150106等)！"));
    w->sle_2->setText(QStringLiteral("../x"));
    press(w->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("备份文件名只能是文件名，不能含有“/”、“\\”或“..”！"));
    EXPECT_EQ(platform::characterLimit(w->sle_2), 16);
    w->sle_2->setText(QStringLiteral("nofile"));
    messages.clear();
    messages.answer({1, 1, 2});
    press(w->uo_1);
    EXPECT_EQ(messages.shown().size(), 3u) << "No at the third question stops";
    EXPECT_EQ(messages.shown()[2].title, QStringLiteral("提示(第3次)"));
    loginAuthority();
    messages.clear();
    messages.answer({1, 1, 1});
    press(w->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("只有系统管理员才能进行数据库恢复操作！"));
    loginAdministrator();
    messages.clear();
    messages.answer({1, 1, 1});
    press(w->uo_1);
    EXPECT_EQ(messages.last()->title, QStringLiteral("数据库错误"));
    EXPECT_TRUE(lastText().startsWith(QStringLiteral("恢复失败！\n错误号：-1\n"))) << lastText().toStdString();
    EXPECT_TRUE(sqlca().isConnected());

    // The backup window: backs up and says so, the window stays with the name.
    auto *b = openWindow<w_bf>();
    b->sle_3->setText(account().user);
    b->sle_4->setText(account().password);
    b->sle_2->setText(QStringLiteral("  bak02 "));
    press(b->uo_1);
    EXPECT_TRUE(lastText().startsWith(QStringLiteral("备份成功！"))) << lastText().toStdString();
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("bak02"))));
    EXPECT_EQ(b->sle_2->text(), QStringLiteral("  bak02 "));
    // And the restore window takes it back.
    db().exec(QStringLiteral("DELETE FROM t_khh"));
    ASSERT_TRUE(db().commit());
    w->sle_2->setText(QStringLiteral("bak02"));
    w->sle_4->setText(account().password);
    messages.answer({1, 1, 1});
    press(w->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("恢复成功！"));
    EXPECT_EQ(count(QStringLiteral("t_khh")), 1);
}

// A backup of another program, or of this system with a table or view
// missing, renamed or altered, is refused before anything changes, and the
// refusal names the first object that is wrong.
TEST_P(BackupTest, ForeignPartialOrAlteredBackupChangesNothing)
{
    loginAdministrator();
    ASSERT_EQ(backupDatabase(sqlca(), QStringLiteral("good"), account()).status, MaintenanceResult::Done);
    struct Spoilt {
        const char *name;
        QStringList named; // what the refusal names
    };
    std::vector<Spoilt> spoilt;
    if (isPostgres()) {
        // Another program's database in the same place: its own foo and a
        // t_gzdw of its own; then one holding foo alone; then this system's
        // with a column more.
        QStringList objects;
        {
            db::Rows rows = sqlca().exec(QStringLiteral(
                "SELECT CASE WHEN table_type = 'VIEW' THEN 'VIEW ' ELSE 'TABLE ' END || table_name "
                "FROM information_schema.tables WHERE table_schema = current_schema() ORDER BY 1 DESC"));
            while (rows.next())
                objects << rows.text(0);
        }
        db().rollback();
        for (const QString &o : objects)
            db().exec(QStringLiteral("DROP %1 IF EXISTS %2 CASCADE").arg(o.section(u' ', 0, 0), o.section(u' ', 1)));
        db().exec(QStringLiteral("DROP FUNCTION IF EXISTS ruvo_follow_identity() CASCADE"));
        db().exec(QStringLiteral("CREATE TABLE foo (x integer)"));
        db().exec(QStringLiteral("CREATE TABLE t_gzdw (a integer)"));
        db().exec(QStringLiteral("INSERT INTO t_gzdw VALUES (42)"));
        ASSERT_TRUE(db().commit());
        pgDump(QStringLiteral("foreign"));
        db().exec(QStringLiteral("DROP TABLE t_gzdw"));
        ASSERT_TRUE(db().commit());
        pgDump(QStringLiteral("fooonly"));
        const MaintenanceResult back = restoreDatabase(sqlca(), QStringLiteral("good"), account());
        ASSERT_EQ(back.status, MaintenanceResult::Done) << back.text.toStdString();
        db().exec(QStringLiteral("DROP TABLE foo"));
        db().exec(QStringLiteral("ALTER TABLE t_khh ADD COLUMN extra integer"));
        ASSERT_TRUE(db().commit());
        ASSERT_EQ(backupDatabase(sqlca(), QStringLiteral("altered"), account()).status, MaintenanceResult::Done);
        ASSERT_EQ(restoreDatabase(sqlca(), QStringLiteral("good"), account()).status, MaintenanceResult::Done);
        spoilt = {{"foreign", {"foo", "t_gzdw"}}, {"fooonly", {"foo", "t_gzdw"}}, {"altered", {"t_khh"}}};
    } else {
        // Copies of the good backup spoilt by another program.
        const auto spoil = [this](const char *name, const QStringList &statements) {
            spoilCopy(QString::fromLatin1(name), statements);
        };
        spoil("renamed", {"DROP VIEW v_hmd", "ALTER TABLE t_hmd RENAME TO t_hmd_old"});
        spoil("altered", {"ALTER TABLE t_khh ADD COLUMN extra integer"});
        spoil("noview", {"DROP VIEW v_jky_kc"});
        spoil("foreign", {"DROP TABLE t_gzdw", "CREATE TABLE t_gzdw (a integer)", "INSERT INTO t_gzdw VALUES (42)",
                          "CREATE TABLE foo (x integer)"});
        spoilt = {{"renamed", {"t_hmd", "v_hmd", "t_hmd_old"}},
                  {"altered", {"t_khh"}},
                  {"noview", {"v_jky_kc"}},
                  {"foreign", {"foo", "t_gzdw"}}};
    }
    db().exec(QStringLiteral("UPDATE t_gzry SET xm = '改后'"));
    ASSERT_TRUE(db().commit());
    const auto before = counts();
    for (const Spoilt &c : spoilt) {
        SCOPED_TRACE(c.name);
        const MaintenanceResult r = restoreDatabase(sqlca(), QString::fromLatin1(c.name), account());
        EXPECT_EQ(r.status, MaintenanceResult::Failed);
        EXPECT_TRUE(r.text.startsWith(QStringLiteral("该文件不是本系统的数据库备份。"))) << r.text.toStdString();
        // The first object that differs is named.
        EXPECT_TRUE(std::any_of(c.named.begin(), c.named.end(), [&](const QString &n) { return r.text.contains(n); }))
            << r.text.toStdString();
        ASSERT_TRUE(sqlca().isConnected());
        EXPECT_EQ(counts(), before);
        EXPECT_EQ(count(QStringLiteral("t_gzry"), QStringLiteral("xm = '改后'")), 3);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT gzdwmc FROM t_gzdw WHERE gzdwdm = '430102001'")).toString(),
                  QStringLiteral("一中"));
        EXPECT_TRUE(db().scalar(QStringLiteral("SELECT count(*) FROM v_hmd")).isValid());
        db().rollback();
    }
    // The good one still goes through.
    const MaintenanceResult r = restoreDatabase(sqlca(), QStringLiteral("good"), account());
    EXPECT_EQ(r.status, MaintenanceResult::Done) << r.text.toStdString();
    EXPECT_EQ(count(QStringLiteral("t_gzry"), QStringLiteral("xm = '改后'")), 0);
}

// Backups of the system's shape that carry definitions of their own (a
// function, trigger, view, index, default, constraint, type or key of
// another's making, or another version of the schema): each is refused before
// anything changes, naming the first object that differs. On PostgreSQL they
// are backups the system itself took of a database so changed.
TEST_P(BackupTest, CraftedDefinitionsAreRefusedWithNothingChanged)
{
    loginAdministrator();
    ASSERT_EQ(backupDatabase(sqlca(), QStringLiteral("good"), account()).status, MaintenanceResult::Done);
    struct Crafted {
        const char *name;
        QStringList postgres;
        const char *postgresNamed;
        QStringList sqlite; // on a copy of the good backup
        const char *sqliteNamed;
    };
    const QString writable = QStringLiteral("PRAGMA writable_schema = ON");
    const auto rewrite = [](const char *table, const char *from, const char *to) {
        return QStringLiteral("UPDATE sqlite_master SET sql = replace(sql, '%2', '%3') WHERE name = '%1'")
            .arg(QLatin1String(table), QLatin1String(from), QLatin1String(to));
    };
    const std::vector<Crafted> crafted{
        {"function",
         {"CREATE OR REPLACE FUNCTION ruvo_follow_identity() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
          "UPDATE t_gzry SET yhzh = '6222000000000000000' WHERE xh = NEW.xh; RETURN NULL; END $$"},
         "ruvo_follow_identity", {}, nullptr},
        {"definer", {"ALTER FUNCTION ruvo_follow_identity() SECURITY DEFINER"}, "ruvo_follow_identity", {}, nullptr},
        {"trigger",
         {"CREATE TRIGGER t_gzry_evil AFTER UPDATE ON t_gzry FOR EACH ROW EXECUTE FUNCTION ruvo_follow_identity('xh')"},
         "t_gzry_evil",
         {"CREATE TRIGGER t_gzry_evil AFTER UPDATE OF jtdh ON t_gzry BEGIN "
          "UPDATE t_gzry SET yhzh = '6222000000000000000' WHERE xh = NEW.xh; END"},
         "t_gzry_evil"},
        {"builtin",
         {"CREATE TRIGGER t_gzry_quiet BEFORE UPDATE ON t_gzry FOR EACH ROW "
          "EXECUTE FUNCTION suppress_redundant_updates_trigger()"},
         "t_gzry_quiet",
         {"CREATE TRIGGER t_hmd_gone AFTER INSERT ON t_hmd BEGIN DELETE FROM t_hmd WHERE xh = NEW.xh; END"},
         "t_hmd_gone"},
        {"view", {"CREATE OR REPLACE VIEW v_hmd AS SELECT xh FROM t_hmd WHERE false"}, "v_hmd",
         {"DROP VIEW v_hmd", "CREATE VIEW v_hmd AS SELECT xh FROM t_hmd WHERE 0"}, "v_hmd"},
        {"groups", {"CREATE OR REPLACE VIEW v_jky_fz AS SELECT DISTINCT ks_id, gzdwdm, fz FROM t_ksry_tj WHERE fz >= 0"},
         "v_jky_fz", {"DROP VIEW v_jky_fz", "CREATE VIEW v_jky_fz AS SELECT DISTINCT ks_id, gzdwdm, fz FROM t_ksry_tj"},
         "v_jky_fz"},
        {"index", {"CREATE UNIQUE INDEX ix_evil ON t_gzry (sfzh)"}, "ix_evil",
         {"CREATE UNIQUE INDEX ix_evil ON t_gzry (sfzh)"}, "ix_evil"},
        {"default", {"ALTER TABLE t_gzry ALTER yhzh SET DEFAULT '6222000000000000000'"}, "t_gzry",
         {writable, rewrite("t_gzry", "yhzh VARCHAR(19)", "yhzh VARCHAR(19) DEFAULT ''6222000000000000000''")}, "t_gzry"},
        {"check", {"ALTER TABLE t_ksry ADD CONSTRAINT ck_evil CHECK (lwf > 0) NOT VALID"}, "ck_evil",
         {writable, rewrite("t_ksry", "lwf INTEGER,", "lwf INTEGER CHECK (lwf > 0),")}, "t_ksry"},
        {"type", {"ALTER TABLE t_ksry ALTER lwf TYPE double precision"}, "t_ksry",
         {writable, rewrite("t_ksry", "lwf INTEGER,", "lwf REAL,")}, "t_ksry"},
        {"text", {"ALTER TABLE t_gzry ALTER sfzh TYPE text"}, "t_gzry",
         {writable, rewrite("t_gzry", "sfzh VARCHAR(18)", "sfzh TEXT")}, "t_gzry"},
        {"nokey", {"ALTER TABLE t_khh DROP CONSTRAINT t_khh_pkey"}, "t_khh_pkey",
         {writable, rewrite("t_gzry", "xh INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT", "xh INTEGER")}, "t_gzry"},
        {"version", {"UPDATE t_schema_version SET version = 99"}, "99", {"UPDATE t_schema_version SET version = 99"}, "99"},
        // A trigger under a name of the planner's statistics.
        {"stat", {}, nullptr,
         {"CREATE TRIGGER t_stat_evil AFTER UPDATE OF jtdh ON t_gzry BEGIN "
          "UPDATE t_gzry SET yhzh = '6222000000000000000' WHERE xh = NEW.xh; END",
          writable,
          "UPDATE sqlite_master SET name = 'sqlite_stat_evil', sql = replace(sql, 't_stat_evil', 'sqlite_stat_evil') "
          "WHERE name = 't_stat_evil'"},
         "sqlite_stat_evil"},
        // A no-break space that SQLite reads as part of the column's type.
        {"nbsp", {}, nullptr,
         {writable, QStringLiteral("UPDATE sqlite_master SET sql = replace(sql, 'ks_id INTEGER NOT NULL', "
                                   "'ks_id INTEGER\u00A0NOT NULL') WHERE name = 't_kdsz'")},
         "t_kdsz"},
        // A bar of a person who does not exist.
        {"orphan",
         {"SET session_replication_role = replica", "INSERT INTO t_hmd (xh, yy) VALUES (999, '不存在的人')",
          "SET session_replication_role = DEFAULT"},
         "t_hmd",
         {"INSERT INTO t_hmd (xh, yy) VALUES (999, '不存在的人')"},
         "t_hmd"},
    };
    std::vector<const Crafted *> cases;
    for (const Crafted &c : crafted) {
        const QStringList &statements = isPostgres() ? c.postgres : c.sqlite;
        if (statements.isEmpty())
            continue; // no such object on this engine
        cases.push_back(&c);
        if (!isPostgres()) {
            spoilCopy(QString::fromLatin1(c.name), statements);
            continue;
        }
        for (const QString &sql : statements)
            db().exec(sql);
        ASSERT_TRUE(db().commit());
        const MaintenanceResult b = backupDatabase(sqlca(), QString::fromLatin1(c.name), account());
        ASSERT_EQ(b.status, MaintenanceResult::Done) << c.name << " " << b.text.toStdString();
        const MaintenanceResult back = restoreDatabase(sqlca(), QStringLiteral("good"), account());
        ASSERT_EQ(back.status, MaintenanceResult::Done) << c.name << " " << back.text.toStdString();
    }
    // Rows written as statements rather than copied: the statements could be
    // any SQL at all.
    static const Crafted asStatements{"inserts", {}, "的数据与本系统的写法不同", {}, nullptr};
    if (isPostgres()) {
        pgDump(QStringLiteral("inserts"), {QStringLiteral("--inserts")});
        cases.push_back(&asStatements);
    }
    db().exec(QStringLiteral("UPDATE t_gzry SET xm = '改后', yhzh = '6217000000000000001'"));
    ASSERT_TRUE(db().commit());
    const auto before = counts();
    const QString foreignObjects = isPostgres()
        ? QStringLiteral("SELECT (SELECT count(*) FROM pg_trigger WHERE tgname IN ('t_gzry_evil', 't_gzry_quiet')) "
                         "+ (SELECT count(*) FROM pg_indexes WHERE indexname = 'ix_evil') "
                         "+ (SELECT count(*) FROM pg_proc WHERE proname = 'ruvo_follow_identity' AND prosecdef)")
        : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN ('t_gzry_evil', 't_hmd_gone', 'ix_evil', "
                         "'sqlite_stat_evil')");
    for (const Crafted *c : cases) {
        SCOPED_TRACE(c->name);
        const MaintenanceResult r = restoreDatabase(sqlca(), QString::fromLatin1(c->name), account());
        EXPECT_EQ(r.status, MaintenanceResult::Failed);
        const char *named = isPostgres() ? c->postgresNamed : c->sqliteNamed;
        EXPECT_TRUE(r.text.contains(QString::fromUtf8(named))) << named << ": " << r.text.toStdString();
        EXPECT_FALSE(r.text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,} [A-Za-z]{3,} [A-Za-z]{3,}"))))
            << "said in Chinese: " << r.text.toStdString();
        ASSERT_TRUE(sqlca().isConnected());
        EXPECT_EQ(counts(), before);
        EXPECT_EQ(count(QStringLiteral("t_gzry"), QStringLiteral("xm = '改后'")), 3);
        EXPECT_EQ(db().scalar(foreignObjects).toInt(), 0);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT version FROM t_schema_version")).toInt(), db::SchemaVersion);
        db().rollback();
    }
    // A phone edit leaves the bank account as it is, and barred people stay barred.
    db().exec(QStringLiteral("UPDATE t_gzry SET jtdh = '13800000000' WHERE xh = 1"));
    ASSERT_TRUE(db().commit());
    EXPECT_EQ(count(QStringLiteral("t_hmd"), QStringLiteral("xh = 999")), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT yhzh FROM t_gzry WHERE xh = 1")).toString(),
              QStringLiteral("6217000000000000001"));
    db().rollback();
    const MaintenanceResult r = restoreDatabase(sqlca(), QStringLiteral("good"), account());
    EXPECT_EQ(r.status, MaintenanceResult::Done) << r.text.toStdString();
}

// Every table's rows as they stand, each value with its type, in an order of
// their own.
QMap<QString, QStringList> tableChecksums(db::Sqlca &sqlca)
{
    QMap<QString, QStringList> out;
    for (const QString &table : systemTables()) {
        QStringList rows;
        db::Rows r = sqlca.exec(QStringLiteral("SELECT * FROM ") + table);
        while (r.next()) {
            QStringList values;
            for (int c = 0; c < r.columnCount(); ++c) {
                const QVariant v = r.value(c);
                values << (v.isNull() ? QStringLiteral("NULL")
                                      : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                                            : v.toString());
            }
            rows << values.join(QChar(0x1f));
        }
        rows.sort();
        out.insert(table, rows);
    }
    return out;
}

// A backup as the backup writes it, of rows at the limits of their columns
// (the longest texts, characters outside the basic plane, quotes, tabs, line
// ends and backslashes, every byte value, gaps in the numbering), restores
// every table as it was.
TEST_P(BackupTest, EveryTableComesBackAsItWas)
{
    loginAdministrator();
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    db().exec(QStringLiteral("INSERT INTO t_gzry (xm, gzdwdm, xbdm, bz, yhzh, zp_data, khh) VALUES (?, '430102001', '2', ?, ?, ?, ?)"),
              {QStringLiteral("𠮷").repeated(6) + QStringLiteral("最长的名字是十六个字"),
               QStringLiteral("a\tb\\n'\"\r\n第二行\\."), QStringLiteral("6217000000000000019"), bytes,
               QStringLiteral("𠮷").repeated(40)});
    db().exec(QStringLiteral("INSERT INTO t_gzry (xm) VALUES ('将删除')"));
    db().exec(QStringLiteral("DELETE FROM t_gzry WHERE xm = '将删除'"));
    db().exec(QStringLiteral("INSERT INTO t_hmd (xh, yy, ks_sj) VALUES (2, ?, '2025-06-07 08:09:10')"), {QStringLiteral("𠮷").repeated(50)});
    ASSERT_TRUE(db().commit());
    const QMap<QString, QStringList> before = tableChecksums(sqlca());
    ASSERT_EQ(backupDatabase(sqlca(), QStringLiteral("limits"), account()).status, MaintenanceResult::Done);
    db().exec(QStringLiteral("DELETE FROM t_hmd"));
    db().exec(QStringLiteral("UPDATE t_gzry SET bz = NULL, zp_data = NULL"));
    ASSERT_TRUE(db().commit());
    const MaintenanceResult r = restoreDatabase(sqlca(), QStringLiteral("limits"), account());
    ASSERT_EQ(r.status, MaintenanceResult::Done) << r.code.toStdString() << " " << r.text.toStdString();
    const QMap<QString, QStringList> after = tableChecksums(sqlca());
    for (const QString &table : before.keys())
        EXPECT_EQ(after.value(table), before.value(table)) << table.toStdString();
    // The next person is numbered past every row restored.
    EXPECT_GT(nextId(QStringLiteral("t_gzry")), 4);
}

// Backups whose numbering stands below their highest number, or at its end:
// after the restore the next person and the next exam are numbered past
// every row, by numbering set from the rows.
TEST_P(BackupTest, NumberingIsSetFromTheRows)
{
    loginAdministrator();
    ASSERT_EQ(backupDatabase(sqlca(), QStringLiteral("good"), account()).status, MaintenanceResult::Done);
    const struct {
        const char *name;
        QString postgres, sqlite;
    } cases[] = {
        {"below",
         QStringLiteral("SELECT setval(pg_get_serial_sequence('t_gzry', 'xh'), 1), "
                        "setval(pg_get_serial_sequence('t_ksjh', 'ks_id'), 1)"),
         QStringLiteral("UPDATE sqlite_sequence SET seq = 1")},
        {"atend",
         QStringLiteral("SELECT setval(pg_get_serial_sequence('t_gzry', 'xh'), 2147483647), "
                        "setval(pg_get_serial_sequence('t_ksjh', 'ks_id'), 2147483647)"),
         QStringLiteral("UPDATE sqlite_sequence SET seq = 9223372036854775807")},
    };
    for (const auto &c : cases) {
        if (!isPostgres()) {
            spoilCopy(QString::fromLatin1(c.name), {c.sqlite});
            continue;
        }
        ASSERT_TRUE(db().begin()); // (setting numbering writes)
        db().exec(c.postgres);
        ASSERT_TRUE(db().commit());
        ASSERT_EQ(backupDatabase(sqlca(), QString::fromLatin1(c.name), account()).status, MaintenanceResult::Done);
        ASSERT_EQ(restoreDatabase(sqlca(), QStringLiteral("good"), account()).status, MaintenanceResult::Done);
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const MaintenanceResult r = restoreDatabase(sqlca(), QString::fromLatin1(c.name), account());
        ASSERT_EQ(r.status, MaintenanceResult::Done) << r.code.toStdString() << " " << r.text.toStdString();
        EXPECT_EQ(nextId(QStringLiteral("t_gzry")), 4);
        EXPECT_EQ(nextId(QStringLiteral("t_ksjh")), 3);
    }
    // A number given after a restore still moves numbering on past it.
    db().exec(QStringLiteral("INSERT INTO t_gzry (xh, xm) VALUES (50, '给')"));
    ASSERT_TRUE(db().commit());
    EXPECT_EQ(nextId(QStringLiteral("t_gzry")), 51);
}

// A restore on PostgreSQL takes as many round trips whatever the number of
// rows, and few: the set-up script goes as one batch, each table's rows as one stream,
// the replacing statements as one batch.
TEST_P(BackupTest, RestoreRoundTripsDoNotGrowWithTheRows)
{
    if (!isPostgres())
        GTEST_SKIP() << "round trips to the server";
    loginAdministrator();
    testsupport::LinkedConnection linked(db(), QStringLiteral("linked_restore"));
    std::vector<std::uint64_t> trips;
    for (const int more : {0, 3000}) {
        db().exec(QStringLiteral("INSERT INTO t_gzry (xm, gzdwdm, xbdm) SELECT '人' || g, '430102001', '1' "
                                 "FROM generate_series(1, ?) g"),
                  {more});
        db().exec(QStringLiteral("INSERT INTO t_hmd (xh, yy) SELECT xh, '多' FROM t_gzry WHERE xh > 3"));
        ASSERT_TRUE(db().commit());
        const QString name = QStringLiteral("rows%1").arg(more);
        ASSERT_EQ(backupDatabase(sqlca(), name, account()).status, MaintenanceResult::Done);
        linked.tripsSinceLast();
        const MaintenanceResult r = restoreDatabase(linked.sqlca(), name, account());
        ASSERT_EQ(r.status, MaintenanceResult::Done) << r.code.toStdString() << " " << r.text.toStdString();
        trips.push_back(linked.tripsSinceLast());
    }
    EXPECT_EQ(count(QStringLiteral("t_hmd")), 3001);
    EXPECT_LE(trips[1], trips[0] + 2) << trips[0] << " then " << trips[1];
    // The check's dump of the system's own schema included, about what
    // pg_restore alone would take.
    EXPECT_LE(trips[0], 300u);
}

// A backup archive edited by hand so that a comment line of an entry ends at
// a carriage return and SQL follows it (which the server would run: it ends
// a comment at a carriage return too), in the entry that sets a sequence and
// in the one that loads a table: the restore runs nothing of the file, the
// rows come back and the SQL has no effect.
TEST_P(BackupTest, EditedArchiveEntriesNeverRun)
{
    if (!isPostgres())
        GTEST_SKIP() << "an archive of the server's";
    loginAdministrator();
    db().exec(QStringLiteral("UPDATE t_gzry SET yhzh = '6217000000000000001'"));
    ASSERT_TRUE(db().commit());
    // Written to a pipe, the archive holds no offsets: its entries may grow.
    const db::ConnectionSettings &s = sqlca().settings();
    const QByteArray archive = [&] {
        const QSqlDatabase d = sqlca().database();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), s.password);
        p.setProcessEnvironment(env);
        p.start(postgresTool(QStringLiteral("pg_dump")),
                {QStringLiteral("--host=") + d.hostName(), QStringLiteral("--port=") + QString::number(d.port() > 0 ? d.port() : 5432),
                 QStringLiteral("--username=") + s.user, QStringLiteral("--dbname=") + s.database, QStringLiteral("--no-password"),
                 QStringLiteral("--format=custom"), QStringLiteral("--schema=") + s.schema});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    }();
    const QByteArray payload = "-- \rCREATE TABLE " + s.schema.toUtf8() + ".crafted_ran (x integer); UPDATE "
        + s.schema.toUtf8() + ".t_gzry SET yhzh = '6222000000000000000';\n";
    // The archive writes each string as a sign byte, a 4-byte length and its
    // bytes (an absent one as the length -1). The string that begins with
    // `marker` gets `payload` before it; or, with `previous`, the empty
    // string just before it (an entry's drop statement) becomes `payload`.
    const auto edited = [&](const QByteArray &marker, bool previous) {
        QByteArray out = archive;
        const qsizetype at = out.indexOf(marker);
        EXPECT_GT(at, 10) << marker.toStdString();
        if (at <= 10)
            return out;
        const auto length = [&](qsizetype from) {
            const auto *len = reinterpret_cast<const unsigned char *>(out.constData() + from);
            return len[0] | (len[1] << 8) | (len[2] << 16) | (quint32(len[3]) << 24);
        };
        const auto lengthBytes = [](quint32 n) {
            QByteArray b(1, '\0');
            for (int i = 0; i < 4; ++i)
                b += char((n >> (8 * i)) & 0xff);
            return b;
        };
        if (previous) {
            const qsizetype drop = at - 10;
            EXPECT_TRUE((out[drop] == '\0' && length(drop + 1) == 0) || (out[drop] == '\1' && length(drop + 1) == 1))
                << "an empty drop statement before the COPY";
            out.replace(drop, 5, lengthBytes(quint32(payload.size())) + payload);
            return out;
        }
        EXPECT_EQ(out[at - 5], '\0');
        const quint32 n = length(at - 4);
        EXPECT_LT(n, 10000u);
        out.insert(at, payload);
        out.replace(at - 5, 5, lengthBytes(n + quint32(payload.size())));
        return out;
    };
    const struct {
        const char *name;
        QByteArray marker;
        bool previous;
    } cases[] = {
        {"sequence", "SELECT pg_catalog.setval(", false},
        {"data", "COPY " + s.schema.toUtf8() + ".t_gzry (", false},
        {"drop", "COPY " + s.schema.toUtf8() + ".t_gzry (", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(path(QString::fromLatin1(c.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(edited(c.marker, c.previous));
        f.close();
        db().exec(QStringLiteral("DELETE FROM t_hmd"));
        ASSERT_TRUE(db().commit());
        const MaintenanceResult r = restoreDatabase(sqlca(), QString::fromLatin1(c.name), account());
        EXPECT_EQ(r.status, MaintenanceResult::Done) << r.code.toStdString() << " " << r.text.toStdString();
        ASSERT_TRUE(sqlca().isConnected());
        EXPECT_EQ(count(QStringLiteral("t_gzry"), QStringLiteral("yhzh = '6222000000000000000'")), 0) << "the SQL ran";
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'crafted_ran'")).toInt(), 0)
            << "the SQL ran";
        EXPECT_EQ(count(QStringLiteral("t_gzry"), QStringLiteral("yhzh = '6217000000000000001'")), 3);
        EXPECT_EQ(count(QStringLiteral("t_hmd")), 1) << "the rows came back";
        db().rollback();
    }
}

// A backup with 8 KB pages (written by another program) restores into the
// live database, which keeps its 4 KB pages and its WAL journal.
TEST_P(BackupTest, BackupWithOtherPagesRestores)
{
    if (isPostgres())
        GTEST_SKIP() << "pages are the embedded database's";
    loginAdministrator();
    ASSERT_EQ(backupDatabase(sqlca(), QStringLiteral("good"), account()).status, MaintenanceResult::Done);
    spoilCopy(QStringLiteral("pages8k"), {QStringLiteral("PRAGMA page_size = 8192"), QStringLiteral("VACUUM")});
    db().exec(QStringLiteral("DELETE FROM t_khh"));
    ASSERT_TRUE(db().commit());
    EXPECT_EQ(db().scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    const int pages = db().scalar(QStringLiteral("PRAGMA page_size")).toInt();
    ASSERT_NE(pages, 8192);
    const MaintenanceResult r = restoreDatabase(sqlca(), QStringLiteral("pages8k"), account());
    ASSERT_EQ(r.status, MaintenanceResult::Done) << r.code.toStdString() << " " << r.text.toStdString();
    EXPECT_EQ(count(QStringLiteral("t_khh")), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("PRAGMA page_size")).toInt(), pages);
    EXPECT_EQ(db().scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    db().rollback();
    EXPECT_EQ(QDir(backupFolder()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".part")), QStringList())
        << "no copy left behind";
}

// Views of other programs on a system table (in the client's schema or in
// another) would make the restore fail midway: it names the view and says
// what to do before anything changes.
TEST_P(BackupTest, ViewOfAnotherProgramIsNamedBeforeTheRestore)
{
    if (!isPostgres())
        GTEST_SKIP() << "an embedded database is copied whole, views and all";
    loginAdministrator();
    ASSERT_EQ(backupDatabase(sqlca(), QStringLiteral("good"), account()).status, MaintenanceResult::Done);
    const QString schema = sqlca().settings().schema;
    const QString elsewhere = QStringLiteral("public.dba_staff_%1").arg(QCoreApplication::applicationPid());
    db().exec(QStringLiteral("UPDATE t_gzry SET xm = '改后'"));
    ASSERT_TRUE(db().commit());
    const auto before = counts();
    // Views on a table and on a view of the system, a default that numbers
    // by the system's sequence, a column of a table's row type.
    const struct {
        QString name, create, drop;
    } others[] = {
        {QStringLiteral("my_staff"), QStringLiteral("CREATE VIEW my_staff AS SELECT xh, xm FROM %1.t_gzry").arg(schema),
         QStringLiteral("DROP VIEW my_staff")},
        {elsewhere, QStringLiteral("CREATE VIEW %1 AS SELECT xh, xm FROM %2.t_gzry").arg(elsewhere, schema),
         QStringLiteral("DROP VIEW %1").arg(elsewhere)},
        {QStringLiteral("my_barred"), QStringLiteral("CREATE VIEW my_barred AS SELECT xh FROM %1.v_hmd").arg(schema),
         QStringLiteral("DROP VIEW my_barred")},
        {QStringLiteral("my_numbers"),
         QStringLiteral("CREATE TABLE my_numbers (n bigint DEFAULT nextval('%1.t_gzry_xh_seq'))").arg(schema),
         QStringLiteral("DROP TABLE my_numbers")},
        {QStringLiteral("my_people"), QStringLiteral("CREATE TABLE my_people (p %1.t_khh)").arg(schema),
         QStringLiteral("DROP TABLE my_people")},
    };
    for (const auto &other : others) {
        const QString &view = other.name;
        SCOPED_TRACE(view.toStdString());
        db().exec(other.create);
        ASSERT_TRUE(db().commit());
        const MaintenanceResult r = restoreDatabase(sqlca(), QStringLiteral("good"), account());
        EXPECT_EQ(r.status, MaintenanceResult::Failed);
        EXPECT_TRUE(r.text.contains(view.section(u'.', -1))) << r.text.toStdString();
        EXPECT_TRUE(r.text.contains(QStringLiteral("请数据库管理员先删除"))) << r.text.toStdString();
        EXPECT_FALSE(r.text.contains(QStringLiteral("cannot"))) << r.text.toStdString();
        ASSERT_TRUE(sqlca().isConnected());
        EXPECT_EQ(counts(), before);
        EXPECT_EQ(count(QStringLiteral("t_gzry"), QStringLiteral("xm = '改后'")), 3);
        db().exec(other.drop);
        ASSERT_TRUE(db().commit());
    }
    const MaintenanceResult r = restoreDatabase(sqlca(), QStringLiteral("good"), account());
    EXPECT_EQ(r.status, MaintenanceResult::Done) << r.text.toStdString();
    EXPECT_EQ(count(QStringLiteral("t_gzry"), QStringLiteral("xm = '改后'")), 0);
}

// Another client connected across a restore, idle: its later writes land in
// the restored database, where every client reads them.
TEST_P(BackupTest, AnotherClientsWritesAfterARestoreAreKept)
{
    loginAdministrator();
    ASSERT_EQ(backupDatabase(sqlca(), QStringLiteral("b"), account()).status, MaintenanceResult::Done);
    db().exec(QStringLiteral("DELETE FROM t_khh"));
    ASSERT_TRUE(db().commit());
    db::Sqlca other(QStringLiteral("other_client"));
    ASSERT_TRUE(other.connect(db().settings()));
    testsupport::Writes otherWrites(other);
    EXPECT_EQ(other.scalar(QStringLiteral("SELECT count(*) FROM t_khh")).value_or(-1).toInt(), 0);
    otherWrites.rollback();

    const MaintenanceResult r = restoreDatabase(sqlca(), QStringLiteral("b"), account());
    ASSERT_EQ(r.status, MaintenanceResult::Done) << r.text.toStdString();
    EXPECT_EQ(other.scalar(QStringLiteral("SELECT count(*) FROM t_khh")).value_or(-1).toInt(), 1) << "sees the restore";
    otherWrites.rollback();
    ASSERT_TRUE(otherWrites.run(QStringLiteral("INSERT INTO t_khh (khh_xh, khh_mc) VALUES ('𠮷9', '𠮷后来的')")))
        << other.errorMessage().toStdString();
    ASSERT_TRUE(otherWrites.commit());
    other.disconnect();

    db::Sqlca fresh(QStringLiteral("fresh_client"));
    ASSERT_TRUE(fresh.connect(db().settings()));
    testsupport::Writes freshWrites(fresh);
    EXPECT_EQ(fresh.scalar(QStringLiteral("SELECT count(*) FROM t_khh")).value_or(-1).toInt(), 2);
    EXPECT_EQ(fresh.scalar(QStringLiteral("SELECT khh_mc FROM t_khh WHERE khh_xh = ?"), {QStringLiteral("𠮷9")})
                  .value_or(QVariant()).toString(),
              QStringLiteral("𠮷后来的"));
    freshWrites.rollback();
    fresh.disconnect();
    EXPECT_EQ(count(QStringLiteral("t_khh")), 2);
}

// The windows say where backups are: on this machine, in the backup folder;
// the backup's success names the file.
TEST_P(BackupTest, WindowsSayWhereTheBackupIs)
{
    loginAdministrator();
    const QString folder = QDir::toNativeSeparators(backupFolder());
    auto *b = openWindow<w_bf>();
    auto *w = openWindow<w_hf>();
    EXPECT_EQ(b->st_1->text(), QStringLiteral("(备份文件将存储在本机的文件夹 %1 中)").arg(folder));
    EXPECT_EQ(w->st_1->text(), QStringLiteral("(备份文件应存储在本机的文件夹 %1 中)").arg(folder));
    EXPECT_FALSE(b->st_1->text().contains(QStringLiteral("服务器")));
    b->sle_3->setText(account().user);
    b->sle_4->setText(account().password);
    b->sle_2->setText(QStringLiteral("where"));
    press(b->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("备份成功！\n备份文件：")
                              + QDir::toNativeSeparators(path(QStringLiteral("where"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("where"))));
}

RUVO_DB_TEST_SUITE(BackupTest);

// The client's account owns its database; the maintenance account is the
// server's superuser. After the restore the client's account still reads and
// writes every table (login reads t_xskq_gly), and clears still restart the
// numbering, which only the owner of a table may.
TEST(PostgresRestore, ClientAccountKeepsEveryTable)
{
    if (qEnvironmentVariable("RUVO_TEST_PG").isEmpty())
        GTEST_SKIP() << "no PostgreSQL test server";
    OwnedDatabase owned;
    ASSERT_TRUE(owned.ok);
    {
        db::Sqlca client(QStringLiteral("owner_client"));
        ASSERT_TRUE(client.connect(owned.settings)) << client.errorMessage().toStdString();
        testsupport::Writes clientWrites(client);
        ASSERT_EQ(db::setupSchema(client).result, db::WriteResult::Done) << client.errorMessage().toStdString();
        ASSERT_TRUE(clientWrites.run(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm) VALUES ('430102001', '一中', '1')")));
        ASSERT_TRUE(clientWrites.run(QStringLiteral("INSERT INTO t_gzry (xm, gzdwdm, xbdm) VALUES ('张一', '430102001', '1')")));
        ASSERT_TRUE(clientWrites.commit());

        const MaintenanceResult b = backupDatabase(client, QStringLiteral("owned"), owned.superuser());
        ASSERT_EQ(b.status, MaintenanceResult::Done) << b.text.toStdString();
        ASSERT_TRUE(clientWrites.run(QStringLiteral("DELETE FROM t_gzry")));
        ASSERT_TRUE(clientWrites.commit());
        const MaintenanceResult r = restoreDatabase(client, QStringLiteral("owned"), owned.superuser());
        ASSERT_EQ(r.status, MaintenanceResult::Done) << r.code.toStdString() << " " << r.text.toStdString();
        ASSERT_TRUE(client.isConnected());
        EXPECT_EQ(client.scalar(QStringLiteral("SELECT current_user")).value_or(QVariant()).toString(), owned.owner);
        EXPECT_EQ(client.scalar(QStringLiteral("SELECT xm FROM t_gzry")).value_or(QVariant()).toString(),
                  QStringLiteral("张一"));
        clientWrites.rollback();

        // Every table: read, insert, update and delete as the client's account.
        QStringList tables;
        {
            db::Rows rows = client.exec(QStringLiteral(
                "SELECT tablename FROM pg_tables WHERE schemaname = current_schema() ORDER BY 1"));
            while (rows.next())
                tables << rows.text(0);
        }
        clientWrites.rollback();
        ASSERT_GT(tables.size(), 10);
        for (const QString &t : tables) {
            SCOPED_TRACE(t.toStdString());
            const QString column = client.scalar(QStringLiteral("SELECT column_name FROM information_schema.columns "
                                                                "WHERE table_schema = current_schema() AND table_name = ? "
                                                                "ORDER BY ordinal_position LIMIT 1"),
                                                 {t}).value_or(QVariant()).toString();
            EXPECT_TRUE(clientWrites.run(QStringLiteral("SELECT count(*) FROM %1").arg(t))) << client.errorMessage().toStdString();
            EXPECT_TRUE(clientWrites.run(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %1 WHERE false").arg(t, column)))
                << client.errorMessage().toStdString();
            EXPECT_TRUE(clientWrites.run(QStringLiteral("UPDATE %1 SET %2 = %2 WHERE false").arg(t, column)))
                << client.errorMessage().toStdString();
            EXPECT_TRUE(clientWrites.run(QStringLiteral("DELETE FROM %1 WHERE false").arg(t))) << client.errorMessage().toStdString();
            clientWrites.rollback();
        }
        EXPECT_TRUE(clientWrites.run(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm) VALUES ('430102002', '二中', '1')")))
            << client.errorMessage().toStdString();
        for (const QString &sql : client.sql().reseedIdentity(QStringLiteral("t_ksjh")))
            EXPECT_TRUE(clientWrites.run(sql)) << client.errorMessage().toStdString();
        clientWrites.rollback();
        client.disconnect();
    }
}

// A table of the database administrator's own, owned by the superuser, sits
// beside the system's tables: the restore leaves it alone and succeeds, and
// mentions it as a note; the client's account still uses every system table.
TEST(PostgresRestore, ForeignObjectIsANoteNotAFailure)
{
    if (qEnvironmentVariable("RUVO_TEST_PG").isEmpty())
        GTEST_SKIP() << "no PostgreSQL test server";
    OwnedDatabase owned;
    ASSERT_TRUE(owned.ok);
    db::Sqlca client(QStringLiteral("owner_client"));
    ASSERT_TRUE(client.connect(owned.settings)) << client.errorMessage().toStdString();
    testsupport::Writes clientWrites(client);
    ASSERT_EQ(db::setupSchema(client).result, db::WriteResult::Done) << client.errorMessage().toStdString();
    ASSERT_TRUE(clientWrites.run(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm) VALUES ('430102001', '一中', '1')")));
    ASSERT_TRUE(clientWrites.commit());
    const MaintenanceResult b = backupDatabase(client, QStringLiteral("noted"), owned.superuser());
    ASSERT_EQ(b.status, MaintenanceResult::Done) << b.text.toStdString();
    ASSERT_TRUE(owned.psql(QStringLiteral("CREATE TABLE dba_notes (note text); INSERT INTO dba_notes VALUES ('mine')"),
                           owned.owner));
    ASSERT_TRUE(clientWrites.run(QStringLiteral("DELETE FROM t_gzdw")));
    ASSERT_TRUE(clientWrites.commit());

    const MaintenanceResult r = restoreDatabase(client, QStringLiteral("noted"), owned.superuser());
    EXPECT_EQ(r.status, MaintenanceResult::Done) << r.code.toStdString() << " " << r.text.toStdString();
    EXPECT_TRUE(r.text.contains(QStringLiteral("dba_notes"))) << r.text.toStdString();
    ASSERT_TRUE(client.isConnected());
    EXPECT_EQ(client.scalar(QStringLiteral("SELECT gzdwmc FROM t_gzdw")).value_or(QVariant()).toString(), QStringLiteral("一中"));
    EXPECT_TRUE(clientWrites.run(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm) VALUES ('430102002', '二中', '1')")))
        << client.errorMessage().toStdString();
    clientWrites.rollback();
    client.disconnect();
    EXPECT_TRUE(owned.psql(QStringLiteral("SELECT 1/(count(*) = 1)::int FROM dba_notes WHERE note = 'mine'"), owned.owner))
        << "left alone";
}

// A backup taken while the schema holds another's table is a backup of the
// system alone: it restores, and the other table is left as it stands.
TEST(PostgresRestore, BackupTakenBesideAForeignTableRestores)
{
    if (qEnvironmentVariable("RUVO_TEST_PG").isEmpty())
        GTEST_SKIP() << "no PostgreSQL test server";
    OwnedDatabase owned;
    ASSERT_TRUE(owned.ok);
    db::Sqlca client(QStringLiteral("owner_client"));
    ASSERT_TRUE(client.connect(owned.settings)) << client.errorMessage().toStdString();
    testsupport::Writes clientWrites(client);
    ASSERT_EQ(db::setupSchema(client).result, db::WriteResult::Done) << client.errorMessage().toStdString();
    ASSERT_TRUE(owned.psql(QStringLiteral("CREATE TABLE \"dba.notes*\" (id serial, note text); "
                                          "INSERT INTO \"dba.notes*\" (note) VALUES ('mine'); "
                                          "CREATE VIEW dba_view AS SELECT 1 AS one"),
                           owned.owner));
    ASSERT_TRUE(clientWrites.run(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm) VALUES ('430102001', '一中', '1')")));
    ASSERT_TRUE(clientWrites.commit());
    const MaintenanceResult b = backupDatabase(client, QStringLiteral("beside"), owned.superuser());
    ASSERT_EQ(b.status, MaintenanceResult::Done) << b.text.toStdString();
    ASSERT_TRUE(owned.psql(QStringLiteral("UPDATE \"dba.notes*\" SET note = 'changed since'"), owned.owner));
    ASSERT_TRUE(clientWrites.run(QStringLiteral("DELETE FROM t_gzdw")));
    ASSERT_TRUE(clientWrites.commit());

    const MaintenanceResult r = restoreDatabase(client, QStringLiteral("beside"), owned.superuser());
    EXPECT_EQ(r.status, MaintenanceResult::Done) << r.code.toStdString() << " " << r.text.toStdString();
    ASSERT_TRUE(client.isConnected());
    EXPECT_EQ(client.scalar(QStringLiteral("SELECT gzdwmc FROM t_gzdw")).value_or(QVariant()).toString(), QStringLiteral("一中"));
    clientWrites.rollback();
    client.disconnect();
    EXPECT_TRUE(owned.psql(QStringLiteral("SELECT 1/(count(*) = 1)::int FROM \"dba.notes*\" WHERE note = 'changed since'"),
                           owned.owner))
        << "left alone";
}

// A backup whose objects stand in another schema than the one the client
// works in (here the client works in public, without a schema setting): it is
// refused, the client's rows stay, and nothing is created in the other schema.
TEST(PostgresRestore, BackupOfAnotherSchemaIsRefused)
{
    if (qEnvironmentVariable("RUVO_TEST_PG").isEmpty())
        GTEST_SKIP() << "no PostgreSQL test server";
    OwnedDatabase owned;
    ASSERT_TRUE(owned.ok);
    ASSERT_TRUE(owned.psql(QStringLiteral("CREATE SCHEMA ks AUTHORIZATION %1").arg(owned.owner), owned.owner));
    {
        db::ConnectionSettings inKs = owned.settings;
        inKs.schema = QStringLiteral("ks");
        db::Sqlca other(QStringLiteral("ks_client"));
        ASSERT_TRUE(other.connect(inKs)) << other.errorMessage().toStdString();
        testsupport::Writes otherWrites(other);
        ASSERT_EQ(db::setupSchema(other).result, db::WriteResult::Done) << other.errorMessage().toStdString();
        ASSERT_TRUE(otherWrites.run(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm) VALUES ('430102009', '模式ks', '1')")));
        ASSERT_TRUE(otherWrites.commit());
        const MaintenanceResult b = backupDatabase(other, QStringLiteral("ks"), owned.superuser());
        ASSERT_EQ(b.status, MaintenanceResult::Done) << b.text.toStdString();
        ASSERT_TRUE(otherWrites.run(QStringLiteral("DELETE FROM t_gzdw")));
        ASSERT_TRUE(otherWrites.commit());
        other.disconnect();
    }
    db::Sqlca client(QStringLiteral("owner_client"));
    ASSERT_TRUE(client.connect(owned.settings)) << client.errorMessage().toStdString();
    testsupport::Writes clientWrites(client);
    ASSERT_EQ(db::setupSchema(client).result, db::WriteResult::Done) << client.errorMessage().toStdString();
    ASSERT_TRUE(clientWrites.run(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm) VALUES ('430102001', '一中', '1')")));
    ASSERT_TRUE(clientWrites.commit());

    const MaintenanceResult r = restoreDatabase(client, QStringLiteral("ks"), owned.superuser());
    EXPECT_EQ(r.status, MaintenanceResult::Failed) << r.text.toStdString();
    EXPECT_TRUE(r.text.contains(QStringLiteral("“ks”")) && r.text.contains(QStringLiteral("“public”"))) << r.text.toStdString();
    ASSERT_TRUE(client.isConnected());
    EXPECT_EQ(client.scalar(QStringLiteral("SELECT gzdwmc FROM t_gzdw")).value_or(QVariant()).toString(), QStringLiteral("一中"));
    EXPECT_EQ(client.scalar(QStringLiteral("SELECT count(*) FROM ks.t_gzdw")).value_or(-1).toInt(), 0) << "nothing restored there";
    clientWrites.rollback();
    client.disconnect();
}

} // namespace mttest
