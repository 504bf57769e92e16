// Backup and restore while the system is in use: another client's save
// during a restore is told busy or kept, never acknowledged and then thrown
// away; a window opened before a restore writes nothing over the restored
// rows and its client is told the data was replaced; a backup of a database
// another program writes to ends; a restore or backup killed at any step
// leaves nothing behind after the next start; numbering after a restore
// follows the set-up's rule; a backup cut short, damaged or changed later is
// refused in Chinese.
#include "BackupFixture.h"
#include "tests/support/EventWaits.h"
#include "tests/support/HeldWrites.h"

#include "core/base/IdleConnection.h"
#include "maintenance/backup/RowSums.h"
#include "maintenance/backup/SchemaShape.h"
#include "platform/Settings.h"
#include "platform/db/RestoreNotice.h"
#include "registers/staff/StaffRegister.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <sqlite3.h>
#include <thread>

namespace mttest {

namespace {

class RestoreInUseTest : public BackupTest {
protected:
    // Said in Chinese: no run of English words (an engine's own message).
    static bool inChinese(const QString &text)
    {
        return !text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,} [A-Za-z]{3,}")));
    }
    // The schemas of the test's database whose names a restore gives its
    // own (its check's, its scratch one).
    // The check and restore schemas left behind: those no living session
    // marks as its own (another test's restore may be running meanwhile).
    QStringList restoreSchemas()
    {
        QStringList names;
        db::Rows rows = sqlca().exec(QStringLiteral(
            "SELECT nspname FROM pg_namespace n WHERE nspname ~ '^[Rr]uvo_(check|restore)_' AND NOT EXISTS ("
            "SELECT 1 FROM pg_locks l WHERE l.locktype = 'advisory' AND l.objsubid = 2 AND l.granted "
            "AND l.classid = CAST(CAST(CAST(-1920298870 AS bigint) & 4294967295 AS text) AS oid) "
            "AND l.objid = CAST(CAST(CAST(hashtext(n.nspname) AS bigint) & 4294967295 AS text) AS oid)) ORDER BY 1"));
        while (rows.next())
            names << rows.text(0);
        db().rollback();
        return names;
    }
    // Waits (a minute at the most) until no session but this test's holds
    // the mark of a check schema that is there, or a table of one (the
    // session of a tool the killed client had started).
    void waitForKilledSessions()
    {
        for (int i = 0; i < 600; ++i) {
            const auto held = sqlca().scalar(QStringLiteral(
                "SELECT (SELECT count(*) FROM pg_namespace n JOIN pg_locks l ON l.locktype = 'advisory' "
                "AND l.objsubid = 2 "
                "AND l.classid = CAST(CAST(CAST(-1920298870 AS bigint) & 4294967295 AS text) AS oid) "
                "AND l.objid = CAST(CAST(CAST(hashtext(n.nspname) AS bigint) & 4294967295 AS text) AS oid) "
                "WHERE n.nspname ~ '^[Rr]uvo_check_' AND l.pid <> pg_backend_pid()) + "
                "(SELECT count(*) FROM pg_locks l JOIN pg_class c ON l.locktype = 'relation' AND l.relation = c.oid "
                "JOIN pg_namespace n ON n.oid = c.relnamespace "
                "WHERE n.nspname ~ '^[Rr]uvo_check_' AND l.pid <> pg_backend_pid())"));
            db().rollback();
            if (held && held->toInt() == 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // What the backup folder holds but the backups named.
    QStringList strayFiles(const QStringList &backups)
    {
        QStringList stray;
        for (const QString &name : QDir(backupFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                  | QDir::NoDotAndDotDot))
            if (!backups.contains(name))
                stray << name;
        return stray;
    }
};

// The staff register's save of one new person, as the staff window saves
// it, and what the window would say; the row goes again unless it was
// stored.
std::pair<core::WriteResult, QString> savePerson(registers::StaffRegister &reg, db::Sqlca &sqlca, const QString &name)
{
    const int row = reg.add();
    reg.grid().setItem(row, u"xm", dw::Value::string(name));
    reg.grid().setItem(row, u"gzdwdm", dw::Value::string(QStringLiteral("430102001")));
    reg.grid().setItem(row, u"xbdm", dw::Value::string(QStringLiteral("1")));
    reg.grid().setItem(row, u"sfzh", dw::Value::string(QStringLiteral("430102196001011234")));
    const core::WriteOutcome outcome = reg.save();
    const testsupport::Told told = testsupport::told(outcome, sqlca);
    if (outcome.result != core::WriteResult::Done)
        reg.grid().retrieve();
    return {outcome.result, told.said};
}

} // namespace

// A second client adds a person every 20 ms through the staff register's own
// save while another client restores (a restore that takes 2.5 s): from
// the restore's first step every save is told busy or lands in the restored
// data, and no save acknowledged after that step is lost.
TEST_P(RestoreInUseTest, AnotherClientsSavesDuringARestoreAreToldBusyOrKept)
{
    loginAdministrator();
    ASSERT_EQ(backupDatabase(sqlca(), QStringLiteral("inuse"), account()).status, MaintenanceResult::Done);
    const testsupport::StandingWait bound(300);
    std::atomic_bool begun = false, finished = false;
    MaintenanceResult restored;
    const db::ConnectionSettings settings = db().settings();
    const ServerAccount maintenance = account();
    QThread *restore = QThread::create([&] {
        db::Sqlca own(QStringLiteral("restoring_client"));
        if (own.connect(settings)) {
            QElapsedTimer since;
            restored = restoreDatabase(
                own, QStringLiteral("inuse"), maintenance,
                [&](qint64, qint64) {
                    if (!begun.exchange(true))
                        since.start();
                    if (since.elapsed() < 2500)
                        QThread::msleep(150);
                    return true;
                },
                20000);
            own.disconnect();
        } else {
            restored.text = own.errorMessage();
        }
        finished = true;
    });
    registers::StaffRegister reg(sqlca(), {false, {}});
    ASSERT_TRUE(reg.open());
    struct Save {
        QString name;
        bool afterTheFirstStep, whileItRan;
        core::WriteResult result;
        QString said;
    };
    std::vector<Save> saves;
    restore->start();
    int k = 0;
    const auto saveOne = [&] {
        const bool after = begun, ran = after && !finished;
        const QString name = QStringLiteral("并发%1").arg(++k);
        const auto [result, said] = savePerson(reg, sqlca(), name);
        saves.push_back({name, after, ran, result, said});
    };
    while (!finished) {
        saveOne();
        QThread::msleep(20);
    }
    for (int i = 0; i < 3; ++i)
        saveOne();
    restore->wait();
    delete restore;
    ASSERT_EQ(restored.status, MaintenanceResult::Done) << restored.text.toStdString();
    int during = 0, kept = 0;
    for (const Save &s : saves) {
        SCOPED_TRACE(s.name.toStdString());
        const int stored = count(QStringLiteral("t_gzry"), QStringLiteral("xm = '%1'").arg(s.name));
        if (s.result != core::WriteResult::Done) {
            // Busy, or refused by its guards' read that waited as long.
            EXPECT_TRUE(testsupport::isBusySentence(s.said)) << s.said.toStdString();
            EXPECT_EQ(stored, 0) << "told busy, nothing stored";
            continue;
        }
        if (s.afterTheFirstStep) {
            EXPECT_EQ(stored, 1) << "acknowledged after the restore's first step, and lost";
            ++kept;
        }
    }
    for (const Save &s : saves)
        during += s.whileItRan ? 1 : 0;
    EXPECT_GE(during, 2) << "saves while the restore ran";
    EXPECT_GE(kept, 3) << "the saves after the restore are stored";
    db().rollback();
}

// A window opened before another client's restore, with a change of its own
// to a row the restore put back as it was in the backup: its save writes
// nothing over the restored row (its guards read the rows as it showed
// them); its client is told, once, at its next action, that the data was
// replaced.
TEST_P(RestoreInUseTest, AWindowOpenedBeforeARestoreWritesNothingOverItAndIsTold)
{
    loginAdministrator();
    ASSERT_EQ(backupDatabase(sqlca(), QStringLiteral("before"), account()).status, MaintenanceResult::Done);
    db().exec(QStringLiteral("UPDATE t_gzry SET xm = '改过' WHERE xh = 1"));
    ASSERT_TRUE(db().commit());
    EXPECT_FALSE(core::tellWhenRestoredByAnother(sqlca())) << "watched from here";
    registers::StaffRegister reg(sqlca(), {false, {}});
    ASSERT_TRUE(reg.open());
    int row = 0;
    for (int r = 1; r <= reg.grid().rowCount(); ++r)
        if (reg.grid().itemText(r, QStringLiteral("xm")) == QStringLiteral("改过"))
            row = r;
    ASSERT_GT(row, 0);
    {
        db::Sqlca other(QStringLiteral("restoring_client"));
        ASSERT_TRUE(other.connect(db().settings()));
        const MaintenanceResult r = restoreDatabase(other, QStringLiteral("before"), account());
        ASSERT_EQ(r.status, MaintenanceResult::Done) << r.text.toStdString();
        other.disconnect();
    }
    messages.clear();
    EXPECT_TRUE(core::tellWhenRestoredByAnother(sqlca()));
    EXPECT_EQ(lastText(), core::RestoredByAnotherText);
    EXPECT_FALSE(core::tellWhenRestoredByAnother(sqlca())) << "told once";
    reg.grid().setItem(row, u"xm", dw::Value::string(QStringLiteral("旧窗口的修改")));
    EXPECT_NE(reg.save().result, core::WriteResult::Done);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT xm FROM t_gzry WHERE xh = 1")).toString(), QStringLiteral("张一"));
    EXPECT_EQ(count(QStringLiteral("t_gzry"), QStringLiteral("xm = '旧窗口的修改'")), 0);
    db().rollback();
    // The client's own restore tells it nothing.
    ASSERT_EQ(restoreDatabase(sqlca(), QStringLiteral("before"), account()).status, MaintenanceResult::Done);
    EXPECT_FALSE(core::tellWhenRestoredByAnother(sqlca()));
}

// A backup of an embedded database that another program writes a row to
// every 20 ms ends: a commit between two steps of the copy does not start it
// again (the copied part never shrinks), and the copy holds one state of the
// database. (How much longer it takes than alone is printed, not checked: on
// a busy machine the writer's share of it varies.)
TEST_P(RestoreInUseTest, ABackupOfADatabaseInUseEnds)
{
    if (isPostgres())
        GTEST_SKIP() << "pg_dump reads one snapshot of its own";
    loginAdministrator();
    // About 40 MiB: several steps of the copy.
    db().exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                             "INSERT INTO t_gzry (xm, gzdwdm, xbdm, zp_data) SELECT '照片' || i, '430102001', '1', "
                             "randomblob(100000) FROM n"));
    ASSERT_TRUE(db().commit());
    QElapsedTimer t;
    t.start();
    ASSERT_EQ(backupDatabase(sqlca(), QStringLiteral("alone"), account()).status, MaintenanceResult::Done);
    const qint64 alone = t.elapsed();

    std::atomic_bool stop = false;
    std::atomic_int writes = 0;
    const QString file = db().settings().database;
    std::thread writer([&] {
        sqlite3 *h = nullptr;
        sqlite3_open(QFile::encodeName(file).constData(), &h);
        sqlite3_busy_timeout(h, 5000);
        while (!stop) {
            if (sqlite3_exec(h, "UPDATE t_xskq SET kq_lxdh = CAST(random() AS TEXT)", nullptr, nullptr, nullptr)
                == SQLITE_OK)
                ++writes;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        sqlite3_close(h);
    });
    // At the first step the copy goes on only once the writer has committed
    // meanwhile; a copy that starts again (the part copied shrinks) is
    // stopped there.
    int writesAtFirstStep = -1;
    qint64 copied = -1;
    bool startedAgain = false;
    t.restart();
    const MaintenanceResult busy = backupDatabase(sqlca(), QStringLiteral("busy"), account(), [&](qint64 done, qint64) {
        startedAgain = startedAgain || done < copied;
        copied = done;
        if (writesAtFirstStep < 0) {
            writesAtFirstStep = writes;
            QDeadlineTimer guard(testsupport::WaitGuardMs);
            while (writes == writesAtFirstStep && !guard.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return !startedAgain && t.elapsed() < testsupport::WaitGuardMs;
    });
    const qint64 took = t.elapsed();
    const int writesDuringTheCopy = writes - writesAtFirstStep;
    stop = true;
    writer.join();
    EXPECT_FALSE(startedAgain) << "a commit started the copy again";
    ASSERT_EQ(busy.status, MaintenanceResult::Done) << "still copying after " << took << " ms (alone " << alone << " ms)";
    EXPECT_GE(writesDuringTheCopy, 1);
    std::printf("backup alone %lld ms, with a writer every 20 ms %lld ms (%d commits during the copy)\n",
                static_cast<long long>(alone), static_cast<long long>(took), writesDuringTheCopy);
    // One state: whole, and it restores.
    const MaintenanceResult r = restoreDatabase(sqlca(), QStringLiteral("busy"), account());
    EXPECT_EQ(r.status, MaintenanceResult::Done) << r.text.toStdString();
    EXPECT_EQ(count(QStringLiteral("t_gzry")), 403);
}

// A restore (and a backup) killed at each of its steps: the database holds
// its old rows or the restored ones, whole, and after the next start of the
// client (and the next restore on the server) no schema, file or folder of
// the killed one is left.
TEST_P(RestoreInUseTest, KilledAtEachStepLeavesNothingAfterTheNextStart)
{
    loginAdministrator();
    ASSERT_EQ(backupDatabase(sqlca(), QStringLiteral("good"), account()).status, MaintenanceResult::Done);
    db().exec(QStringLiteral("UPDATE t_gzry SET xm = '改后'"));
    ASSERT_TRUE(db().commit());
    QFile::remove(path(QStringLiteral("again")));
    QStringList backups = QDir(backupFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    backups << QStringLiteral("again");
    const db::ConnectionSettings &s = db().settings();
    QTemporaryDir settingsDir;
    const QString settingsFile = settingsDir.filePath(QStringLiteral("settings.ini"));
    {
        QFile f(settingsFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\nbackup_dir=" + QDir(backupFolder()).absolutePath().toUtf8() + "\n");
    }
    const auto run = [&](int killAt, bool backup) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RUVO_CLIENT_ENGINE"), isPostgres() ? QStringLiteral("postgres") : QStringLiteral("sqlite"));
        env.insert(QStringLiteral("RUVO_CLIENT_SERVER"), s.servername);
        env.insert(QStringLiteral("RUVO_CLIENT_DATABASE"), s.database);
        env.insert(QStringLiteral("RUVO_CLIENT_USER"), s.user);
        env.insert(QStringLiteral("RUVO_CLIENT_PASSWORD"), s.password);
        env.insert(QStringLiteral("RUVO_CLIENT_SCHEMA"), s.schema);
        env.insert(QStringLiteral("RUVO_CLIENT_SETTINGS"), settingsFile);
        env.insert(QStringLiteral("RUVO_CLIENT_KILL_AT"), QString::number(killAt));
        env.insert(QStringLiteral("RUVO_CLIENT_NAME"), backup ? QStringLiteral("again") : QStringLiteral("good"));
        if (backup)
            env.insert(QStringLiteral("RUVO_CLIENT_BACKUP"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/maintenance_killed_client"));
        EXPECT_TRUE(p.waitForFinished(120000));
        const QByteArray said = p.readAllStandardOutput().trimmed();
        if (p.exitStatus() == QProcess::CrashExit)
            return std::pair{true, 0};
        EXPECT_TRUE(said.startsWith("done")) << said.toStdString();
        return std::pair{false, said.mid(5).toInt()};
    };
    for (const bool backup : {false, true}) {
        SCOPED_TRACE(backup ? "backup" : "restore");
        // Every report of the progress, then a few apart once there are many.
        int steps = 0;
        for (int killAt = 1;; killAt += killAt < 12 ? 1 : 7) {
            SCOPED_TRACE(killAt);
            const auto [killed, reports] = run(killAt, backup);
            if (!killed) {
                steps = reports;
                break;
            }
            // The rows are whole: the old ones (or, once committed, the backup's).
            const int changed = count(QStringLiteral("t_gzry"), QStringLiteral("xm = '改后'"));
            EXPECT_TRUE(changed == 0 || changed == 3) << changed;
            db().rollback();
            // The next start of the client.
            removeLeftovers();
            EXPECT_EQ(strayFiles(backups), QStringList());
            if (isPostgres()) {
                // The killed client's session ends once the server has seen
                // its connection go: until then its mark still holds.
                waitForKilledSessions();
                // The next restore on the server takes away what the killed
                // one left there.
                const MaintenanceResult r = restoreDatabase(sqlca(), QStringLiteral("good"), account());
                EXPECT_EQ(r.status, MaintenanceResult::Done) << r.text.toStdString();
                EXPECT_EQ(restoreSchemas(), QStringList());
            }
            EXPECT_EQ(strayFiles(backups), QStringList());
            db().exec(QStringLiteral("UPDATE t_gzry SET xm = '改后'"));
            ASSERT_TRUE(db().commit());
            ASSERT_LT(killAt, 400) << "the work never ended";
        }
        EXPECT_GE(steps, backup ? 1 : 5) << "a few steps cut off";
        if (isPostgres()) {
            EXPECT_EQ(restoreSchemas(), QStringList());
        }
        EXPECT_EQ(QFileInfo::exists(path(QStringLiteral("again"))), backup);
    }
}

// Numbering after a restore follows the set-up's rule on both engines: a
// number given explicitly below the highest leaves the identity where it
// stands, so the next person is numbered past every row; the highest number
// an identity takes and exam numbers all below 1 restore too.
TEST_P(RestoreInUseTest, NumberingAfterARestoreFollowsTheSetUpsRule)
{
    loginAdministrator();
    db().exec(QStringLiteral("INSERT INTO t_gzry (xh, xm) VALUES (11, '十一'), (20, '二十')"));
    ASSERT_TRUE(db().commit());
    ASSERT_EQ(backupDatabase(sqlca(), QStringLiteral("numbers"), account()).status, MaintenanceResult::Done);
    ASSERT_EQ(restoreDatabase(sqlca(), QStringLiteral("numbers"), account()).status, MaintenanceResult::Done);
    {
        // Another program gives a number below the highest.
        db::Sqlca other(QStringLiteral("other_program"));
        ASSERT_TRUE(other.connect(db().settings()));
        testsupport::Writes writes(other);
        ASSERT_TRUE(writes.run(QStringLiteral("INSERT INTO t_gzry (xh, xm) VALUES (10, '十')")));
        ASSERT_TRUE(writes.commit());
        other.disconnect();
    }
    EXPECT_EQ(nextId(QStringLiteral("t_gzry")), 21) << sqlca().errorMessage().toStdString();

    // At the end of the identity's numbers, and below 1.
    db().exec(QStringLiteral("INSERT INTO t_gzry (xh, xm) VALUES (2147483647, '最后')"));
    db().exec(QStringLiteral("UPDATE t_ksjh SET ks_id = -ks_id"));
    ASSERT_TRUE(db().commit());
    ASSERT_EQ(backupDatabase(sqlca(), QStringLiteral("limits"), account()).status, MaintenanceResult::Done);
    const MaintenanceResult r = restoreDatabase(sqlca(), QStringLiteral("limits"), account());
    ASSERT_EQ(r.status, MaintenanceResult::Done) << r.text.toStdString();
    EXPECT_TRUE(inChinese(r.text)) << r.text.toStdString();
    EXPECT_EQ(count(QStringLiteral("t_gzry"), QStringLiteral("xh = 2147483647")), 1);
    EXPECT_EQ(count(QStringLiteral("t_ksjh"), QStringLiteral("ks_id < 0")), 2);
    EXPECT_EQ(nextId(QStringLiteral("t_ksjh")), 1);
}

// An archive edited by hand so that a data line ends with "\." (which the
// server takes for the end of the rows, dropping those after it): the restore
// counts each table's rows against the lines it sent and refuses it,
// nothing changed.
TEST_P(RestoreInUseTest, RowsAfterAnEndMarkInADataLineAreNotDropped)
{
    if (!isPostgres())
        GTEST_SKIP() << "an archive of the server's";
    loginAdministrator();
    db().exec(QStringLiteral("DELETE FROM t_khh"));
    for (const char *code : {"01", "02", "03", "04", "05"})
        db().exec(QStringLiteral("INSERT INTO t_khh (khh_xh, khh_mc, khh_bh) VALUES (?, '行', ?)"),
                  {QString::fromLatin1(code), QStringLiteral("bh") + QLatin1String(code)});
    ASSERT_TRUE(db().commit());
    const db::ConnectionSettings &s = sqlca().settings();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), s.password);
    p.setProcessEnvironment(env);
    {
        const QSqlDatabase d = sqlca().database();
        p.start(postgresTool(QStringLiteral("pg_dump")),
                {QStringLiteral("--host=") + d.hostName(),
                 QStringLiteral("--port=") + QString::number(d.port() > 0 ? d.port() : 5432),
                 QStringLiteral("--username=") + s.user, QStringLiteral("--dbname=") + s.database,
                 QStringLiteral("--no-password"), QStringLiteral("--format=custom"), QStringLiteral("--compress=0"),
                 QStringLiteral("--schema=") + s.schema});
    }
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QByteArray archive = p.readAllStandardOutput();
    // The third row's last value, "bh03", becomes "bh\." (as long).
    const qsizetype at = archive.indexOf("\tbh03\n");
    ASSERT_GT(at, 0);
    archive.replace(at, 6, "\tbh\\.\n");
    {
        QFile f(path(QStringLiteral("endmark")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(archive);
    }
    db().exec(QStringLiteral("DELETE FROM t_khh WHERE khh_xh = '05'"));
    ASSERT_TRUE(db().commit());
    const auto before = counts();
    const MaintenanceResult r = restoreDatabase(sqlca(), QStringLiteral("endmark"), account());
    EXPECT_EQ(r.status, MaintenanceResult::Failed) << r.text.toStdString();
    EXPECT_TRUE(r.text.contains(QStringLiteral("t_khh"))) << r.text.toStdString();
    EXPECT_TRUE(r.text.contains(QStringLiteral("5 行"))) << r.text.toStdString();
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(count(QStringLiteral("t_khh")), 4);
    db().rollback();
}

// A backup cut short or damaged (a page zeroed; a NULL in a NOT NULL column;
// a file in another text encoding) is refused in Chinese, naming the file,
// and changes nothing.
TEST_P(RestoreInUseTest, ADamagedEmbeddedBackupIsSaidInChinese)
{
    if (isPostgres())
        GTEST_SKIP() << "pages of the embedded database";
    loginAdministrator();
    db().exec(QStringLiteral("UPDATE t_gzry SET zp_data = randomblob(200000)"));
    ASSERT_TRUE(db().commit());
    ASSERT_EQ(backupDatabase(sqlca(), QStringLiteral("good"), account()).status, MaintenanceResult::Done);
    {
        QFile::remove(path(QStringLiteral("zeroed")));
        ASSERT_TRUE(QFile::copy(path(QStringLiteral("good")), path(QStringLiteral("zeroed"))));
        QFile f(path(QStringLiteral("zeroed")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 pages = f.size() / 4096;
        ASSERT_GT(pages, 40);
        f.seek(4096 * (pages / 2));
        f.write(QByteArray(4096, '\0'));
    }
    spoilCopy(QStringLiteral("nulled"),
              {QStringLiteral("PRAGMA writable_schema = ON"),
               QStringLiteral("UPDATE sqlite_master SET sql = replace(sql, 'khh_xh VARCHAR(2) NOT NULL PRIMARY KEY', "
                              "'khh_xh VARCHAR(2) PRIMARY KEY') WHERE name = 't_khh'"),
               QStringLiteral("PRAGMA schema_version = 2000"),
               QStringLiteral("INSERT INTO t_khh (khh_xh, khh_mc) VALUES (NULL, '空')"),
               QStringLiteral("UPDATE sqlite_master SET sql = replace(sql, 'khh_xh VARCHAR(2) PRIMARY KEY', "
                              "'khh_xh VARCHAR(2) NOT NULL PRIMARY KEY') WHERE name = 't_khh'"),
               QStringLiteral("PRAGMA schema_version = 2001"), QStringLiteral("PRAGMA writable_schema = OFF")});
    {
        // The system's tables in a file of UTF-16 texts.
        const QString file = path(QStringLiteral("utf16"));
        QFile::remove(file);
        sqlite3 *h = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &h), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(h, "PRAGMA encoding = 'UTF-16le'", nullptr, nullptr, nullptr), SQLITE_OK);
        for (const QString &statement : db::schemaStatements(db::Engine::Sqlite))
            ASSERT_EQ(sqlite3_exec(h, statement.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_exec(h, "INSERT INTO t_schema_version (version) VALUES (1)", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    db().exec(QStringLiteral("UPDATE t_gzry SET xm = '改后'"));
    ASSERT_TRUE(db().commit());
    const auto before = counts();
    for (const char *name : {"zeroed", "nulled", "utf16"}) {
        SCOPED_TRACE(name);
        const MaintenanceResult r = restoreDatabase(sqlca(), QString::fromLatin1(name), account());
        EXPECT_EQ(r.status, MaintenanceResult::Failed);
        EXPECT_NE(r.code, QStringLiteral("0"));
        EXPECT_TRUE(inChinese(r.text)) << r.text.toStdString();
        EXPECT_FALSE(r.text.contains(QStringLiteral("not an error"))) << r.text.toStdString();
        if (QLatin1String(name) == QLatin1String("utf16")) {
            EXPECT_TRUE(r.text.startsWith(QStringLiteral("该文件不是本系统的数据库备份。"))) << r.text.toStdString();
            EXPECT_TRUE(r.text.contains(QStringLiteral("UTF-16"))) << r.text.toStdString();
        } else {
            EXPECT_TRUE(r.text.contains(QDir::toNativeSeparators(path(QString::fromLatin1(name)))))
                << r.text.toStdString();
            EXPECT_TRUE(r.text.contains(QStringLiteral("已损坏"))) << r.text.toStdString();
        }
        EXPECT_EQ(counts(), before);
        EXPECT_EQ(count(QStringLiteral("t_gzry"), QStringLiteral("xm = '改后'")), 3);
        db().rollback();
    }
}

// A backup whose photos had bits changed after it was made (its pages and
// indexes still sound) is refused, naming the file and the table; a backup
// of an earlier release, which carries no check values, restores as it did.
TEST_P(RestoreInUseTest, ABackupChangedAfterItWasMadeIsRefused)
{
    if (isPostgres())
        GTEST_SKIP() << "the check values of an embedded backup";
    loginAdministrator();
    db().exec(QStringLiteral("UPDATE t_gzry SET zp_data = ? WHERE xh = 2"), {QByteArray(50000, 'p')});
    ASSERT_TRUE(db().commit());
    ASSERT_EQ(backupDatabase(sqlca(), QStringLiteral("good"), account()).status, MaintenanceResult::Done);
    {
        QFile::remove(path(QStringLiteral("flipped")));
        ASSERT_TRUE(QFile::copy(path(QStringLiteral("good")), path(QStringLiteral("flipped"))));
        QFile f(path(QStringLiteral("flipped")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        const qsizetype at = bytes.indexOf(QByteArray(4000, 'p'));
        ASSERT_GT(at, 0);
        bytes[at + 1000] = 'q'; // one bit
        bytes[at + 3000] = 'r';
        f.seek(0);
        f.write(bytes);
    }
    spoilCopy(QStringLiteral("earlier"), {QStringLiteral("DROP TABLE ") + QLatin1String(RowSumsTable)});
    db().exec(QStringLiteral("UPDATE t_gzry SET xm = '改后'"));
    ASSERT_TRUE(db().commit());
    const auto before = counts();
    const MaintenanceResult r = restoreDatabase(sqlca(), QStringLiteral("flipped"), account());
    EXPECT_EQ(r.status, MaintenanceResult::Failed);
    EXPECT_TRUE(r.text.contains(QDir::toNativeSeparators(path(QStringLiteral("flipped"))))) << r.text.toStdString();
    EXPECT_TRUE(r.text.contains(QStringLiteral("t_gzry"))) << r.text.toStdString();
    EXPECT_TRUE(r.text.contains(QStringLiteral("校验值"))) << r.text.toStdString();
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(count(QStringLiteral("t_gzry"), QStringLiteral("xm = '改后'")), 3);
    db().rollback();

    const MaintenanceResult earlier = restoreDatabase(sqlca(), QStringLiteral("earlier"), account());
    EXPECT_EQ(earlier.status, MaintenanceResult::Done) << earlier.text.toStdString();
    EXPECT_EQ(count(QStringLiteral("t_gzry"), QStringLiteral("xm = '改后'")), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT zp_data FROM t_gzry WHERE xh = 2")).toByteArray(), QByteArray(50000, 'p'));
    db().rollback();
    // The good one still goes through, and a copy of it vacuumed into other
    // pages keeps its check values.
    spoilCopy(QStringLiteral("vacuumed"), {QStringLiteral("PRAGMA page_size = 8192"), QStringLiteral("VACUUM")});
    for (const char *name : {"good", "vacuumed"}) {
        SCOPED_TRACE(name);
        const MaintenanceResult g = restoreDatabase(sqlca(), QString::fromLatin1(name), account());
        EXPECT_EQ(g.status, MaintenanceResult::Done) << g.text.toStdString();
    }
}

// A wrong maintenance account is said as such, in Chinese, not as a failure
// to build something, by the restore and by the backup.
TEST_P(RestoreInUseTest, AWrongMaintenanceAccountIsSaidAsSuch)
{
    if (!isPostgres())
        GTEST_SKIP() << "the server's account";
    loginAdministrator();
    ASSERT_EQ(backupDatabase(sqlca(), QStringLiteral("good"), account()).status, MaintenanceResult::Done);
    const auto before = counts();
    const MaintenanceResult r = restoreDatabase(sqlca(), QStringLiteral("good"), {QStringLiteral("nobody"), QStringLiteral("x")});
    EXPECT_EQ(r.status, MaintenanceResult::Failed);
    EXPECT_TRUE(r.text.contains(QStringLiteral("维护帐户“nobody”"))) << r.text.toStdString();
    EXPECT_FALSE(r.text.contains(QStringLiteral("临时模式"))) << r.text.toStdString();
    EXPECT_TRUE(inChinese(r.text)) << r.text.toStdString();
    ASSERT_TRUE(sqlca().isConnected());
    EXPECT_EQ(counts(), before);
    // And a backup with it.
    const MaintenanceResult b = backupDatabase(sqlca(), QStringLiteral("nobody"), {QStringLiteral("nobody"), QStringLiteral("x")});
    EXPECT_EQ(b.status, MaintenanceResult::Failed);
    EXPECT_TRUE(b.text.contains(QStringLiteral("维护帐户“nobody”"))) << b.text.toStdString();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("nobody"))));
}

RUVO_DB_TEST_SUITE(RestoreInUseTest);

// The client's account may not create a schema in its database: the restore
// says so before anything changes, with the README's GRANT.
TEST(PostgresRestoreRights, NoRightToCreateASchemaIsSaidWithTheGrant)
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
    ASSERT_EQ(backupDatabase(client, QStringLiteral("rights"), owned.superuser()).status, MaintenanceResult::Done);
    ASSERT_TRUE(owned.psql(QStringLiteral("REVOKE CREATE ON DATABASE %1 FROM %1, PUBLIC").arg(owned.owner)));
    ASSERT_TRUE(clientWrites.run(QStringLiteral("DELETE FROM t_gzdw")));
    ASSERT_TRUE(clientWrites.commit());
    const MaintenanceResult r = restoreDatabase(client, QStringLiteral("rights"), owned.superuser());
    EXPECT_EQ(r.status, MaintenanceResult::Failed);
    EXPECT_TRUE(r.text.contains(QStringLiteral("GRANT CREATE ON DATABASE %1 TO %1").arg(owned.owner))) << r.text.toStdString();
    EXPECT_FALSE(r.text.contains(QStringLiteral("permission denied"))) << r.text.toStdString();
    ASSERT_TRUE(client.isConnected());
    EXPECT_EQ(client.scalar(QStringLiteral("SELECT count(*) FROM t_gzdw")).value_or(-1).toInt(), 0);
    clientWrites.rollback();
    client.disconnect();
}

// A view of the system owned by the server's administrator: the restore
// names it and its owner, and says what to do, before anything changes.
TEST(PostgresRestoreRights, AnObjectOwnedByAnotherAccountIsNamed)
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
    ASSERT_EQ(backupDatabase(client, QStringLiteral("owners"), owned.superuser()).status, MaintenanceResult::Done);
    ASSERT_TRUE(owned.psql(QStringLiteral("ALTER VIEW v_hmd OWNER TO %1").arg(owned.server.user), owned.owner));
    ASSERT_TRUE(clientWrites.run(QStringLiteral("DELETE FROM t_gzdw")));
    ASSERT_TRUE(clientWrites.commit());
    const MaintenanceResult r = restoreDatabase(client, QStringLiteral("owners"), owned.superuser());
    EXPECT_EQ(r.status, MaintenanceResult::Failed);
    EXPECT_TRUE(r.text.contains(QStringLiteral("v_hmd"))) << r.text.toStdString();
    EXPECT_TRUE(r.text.contains(QStringLiteral("“%1”").arg(owned.server.user))) << r.text.toStdString();
    EXPECT_TRUE(r.text.contains(QStringLiteral("OWNER TO %1").arg(owned.owner))) << r.text.toStdString();
    EXPECT_FALSE(r.text.contains(QStringLiteral("must be owner"))) << r.text.toStdString();
    EXPECT_EQ(client.scalar(QStringLiteral("SELECT count(*) FROM t_gzdw")).value_or(-1).toInt(), 0);
    clientWrites.rollback();
    client.disconnect();
}

} // namespace mttest
