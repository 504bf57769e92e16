// The client run as a process, as a script or an installer runs it: every
// way out of `ruvo --setup-database` ends with its own exit status, never with
// a crash; a client ended by the desktop session (a termination signal) or
// left by the user (退出系统, the main window closed, the login's 退出)
// leaves an embedded database whose file alone holds its commits.
#include "cipher/Cipher.h"
#include "core/login/Passwords.h"
#include "platform/Settings.h"
#include "tests/support/EventWaits.h"
#include "tests/support/Noise.h"
#include "tests/support/TestDb.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <csignal>

namespace {

namespace setting = platform::setting;

struct Outcome {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString out, err;
};

// One value of an embedded database file, read by a connection of its own
// (an invalid value when it cannot be read).
QVariant readValue(const QString &file, const QString &sql)
{
    const QString name = QStringLiteral("process_test_reader");
    QVariant value;
    {
        QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        reader.setDatabaseName(file);
        reader.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (reader.open()) {
            QSqlQuery q(reader);
            if (q.exec(sql) && q.next())
                value = q.value(0);
        }
        reader.close();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

// True once process `pid` catches signal `number` (it has set its handler),
// as the kernel shows it; false when the process is gone or the guard ran
// out.
bool catchesSignal(qint64 pid, int number)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    QDeadlineTimer guard(testsupport::WaitGuardMs);
    while (!guard.hasExpired()) {
        if (!status.open(QIODevice::ReadOnly))
            return false;
        const QList<QByteArray> lines = status.readAll().split('\n');
        status.close();
        for (const QByteArray &line : lines)
            if (line.startsWith("SigCgt:") && (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (number - 1)) & 1)
                return true;
        QThread::msleep(10);
    }
    return false;
}

// A copy of the file alone, without the log beside it, as the manual tells
// users to make a backup.
QString copyAlone(const QString &database, const QTemporaryDir &folder)
{
    const QString copy = folder.filePath(QStringLiteral("ruvo.db"));
    return QFile::copy(database, copy) ? copy : QString();
}

class ClientProcessTest : public ::testing::TestWithParam<db::Engine> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        if (GetParam() == db::Engine::Postgres)
            createDatabase();
    }
    void TearDown() override
    {
        if (!m_pgDatabase.isEmpty())
            adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_pgDatabase));
    }

    QTemporaryDir m_home;

    QString configDir() const { return m_home.filePath(QStringLiteral("config")); }
    QString dataDir() const { return m_home.filePath(QStringLiteral("data")); }
    QString settingsFile() const { return configDir() + QStringLiteral("/ruvo/kh.ini"); }

    // Writes the client's settings file: the embedded database at `sqliteFile`
    // (empty: the default file in the data folder), or the scratch PostgreSQL
    // database, reached at `server` when given.
    void storeSettings(const QString &sqliteFile = {}, const QString &server = {})
    {
        const QString previous = platform::Settings::fileName();
        platform::Settings::useFile(settingsFile());
        const QString key = cipher::builtinKey();
        if (GetParam() == db::Engine::Sqlite) {
            platform::Settings::setValue(setting::Engine, QStringLiteral("sqlite"));
            platform::Settings::setValue(setting::Database, sqliteFile);
        } else {
            const auto pg = *db::ConnectionSettings::fromServerText(qEnvironmentVariable("RUVO_TEST_PG"));
            platform::Settings::setValue(setting::Engine, QStringLiteral("postgres"));
            platform::Settings::setValue(setting::ServerName, server.isEmpty() ? pg.servername : server);
            platform::Settings::setValue(setting::Database, m_pgDatabase);
            platform::Settings::setValue(setting::User, *cipher::encipher(key, pg.user));
            platform::Settings::setValue(setting::Password, *cipher::encipher(key, pg.password));
        }
        platform::Settings::useFile(previous);
    }

    // The client's environment: its settings and data folders, no screen,
    // and a runtime folder of its own, where its one-client lock lies (the
    // clients of tests run side by side are not one user's second client).
    QProcessEnvironment environment() const
    {
        const QString runtime = m_home.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir());
        env.insert(QStringLiteral("RUVO_DATA_DIR"), dataDir());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    Outcome run(const QStringList &arguments, const QProcessEnvironment &env)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(RUVO_CLIENT_PATH), arguments);
        Outcome r;
        if (!p.waitForFinished(testsupport::WaitGuardMs)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "the client did not end";
            return r;
        }
        r.status = p.exitStatus();
        r.code = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    Outcome run(const QStringList &arguments) { return run(arguments, environment()); }

private:
    void createDatabase()
    {
        m_pgDatabase = QStringLiteral("ruvo_setup_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        ASSERT_TRUE(adminExec(QStringLiteral("CREATE DATABASE %1").arg(m_pgDatabase)));
    }
    // Database-level statements, outside any transaction.
    static bool adminExec(const QString &sql)
    {
        const auto pg = *db::ConnectionSettings::fromServerText(qEnvironmentVariable("RUVO_TEST_PG"));
        const QString name = QStringLiteral("process_test_admin");
        bool ok = false;
        {
            QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            const QStringList hostPort = pg.servername.split(u':');
            admin.setHostName(hostPort.value(0));
            admin.setPort(hostPort.value(1, QStringLiteral("5432")).toInt());
            admin.setDatabaseName(pg.database);
            admin.setUserName(pg.user);
            admin.setPassword(pg.password);
            if (admin.open()) {
                QSqlQuery q(admin);
                ok = q.exec(sql);
                if (!ok)
                    ADD_FAILURE() << q.lastError().text().toStdString();
            }
            admin.close();
        }
        QSqlDatabase::removeDatabase(name);
        return ok;
    }

    QString m_pgDatabase;
};

TEST_P(ClientProcessTest, SetUpDatabaseEndsWithItsStatus)
{
    storeSettings();
    // Set up, then refused on the second run: both end normally.
    const Outcome first = run({QStringLiteral("--setup-database")});
    EXPECT_EQ(first.status, QProcess::NormalExit);
    EXPECT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("数据库已建立。"))) << first.out.toStdString();
    const Outcome again = run({QStringLiteral("--setup-database")});
    EXPECT_EQ(again.status, QProcess::NormalExit);
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("数据库中已有本系统的数据表，未作任何改动。"))) << again.err.toStdString();
}

TEST_P(ClientProcessTest, SetUpWithoutAConnectionEndsWithItsStatus)
{
    if (GetParam() == db::Engine::Sqlite)
        storeSettings(m_home.filePath(QStringLiteral("no/such/folder/x.db")));
    else
        storeSettings({}, QStringLiteral("127.0.0.1:1"));
    const Outcome r = run({QStringLiteral("--setup-database")});
    EXPECT_EQ(r.status, QProcess::NormalExit);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("连接数据库失败："))) << r.err.toStdString();
}

// A settings file of random bytes is said, with what to do, and nothing is
// set up: not the embedded database in place of the one configured.
TEST_P(ClientProcessTest, SetUpWithDamagedSettingsSaysSoAndSetsUpNothing)
{
    storeSettings();
    QFile file(settingsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(testsupport::noise(4096));
    file.close();
    const Outcome r = run({QStringLiteral("--setup-database")});
    EXPECT_EQ(r.status, QProcess::NormalExit);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("已损坏，无法读取"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("请按“数据库配置”重新设置数据库连接。"))) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("数据库已建立。")));
    EXPECT_FALSE(QFileInfo::exists(dataDir() + QStringLiteral("/ruvo.db"))) << "no embedded database in its place";
}

// A file that names a server or an account but no engine is incomplete: it
// is said, and no embedded database of the server database's name appears
// anywhere. A database named without a folder and no engine is the embedded
// one, in the data folder, not in the folder the client started in.
TEST_P(ClientProcessTest, SettingsWithoutAnEngineOpenNoDatabaseUnasked)
{
    if (GetParam() != db::Engine::Sqlite)
        GTEST_SKIP() << "the settings file alone, once";
    struct Case {
        const char *what;
        QList<std::pair<const char *, QString>> values;
        int code;
    };
    const QString key = cipher::builtinKey();
    const Case cases[] = {
        {"server and database", {{setting::ServerName, QStringLiteral("127.0.0.1:1")}, {setting::Database, QStringLiteral("ruvo")}}, 2},
        {"account and database", {{setting::Database, QStringLiteral("ruvo")}, {setting::User, *cipher::encipher(key, QStringLiteral("postgres"))}}, 2},
        {"password alone", {{setting::Password, *cipher::encipher(key, QStringLiteral("secret"))}}, 2},
        {"database alone", {{setting::Database, QStringLiteral("ruvo")}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(m_home.path()).removeRecursively();
        QDir().mkpath(m_home.path());
        const QString previous = platform::Settings::fileName();
        platform::Settings::useFile(settingsFile());
        for (const auto &[name, value] : c.values)
            platform::Settings::setValue(QString::fromLatin1(name), value);
        platform::Settings::useFile(previous);
        const QString work = m_home.filePath(QStringLiteral("work"));
        QDir().mkpath(work);
        QProcess p;
        p.setProcessEnvironment(environment());
        p.setWorkingDirectory(work);
        p.start(QStringLiteral(RUVO_CLIENT_PATH), {QStringLiteral("--setup-database")});
        ASSERT_TRUE(p.waitForFinished(testsupport::WaitGuardMs));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.code) << err.toStdString();
        EXPECT_TRUE(QDir(work).isEmpty()) << "nothing in the folder the client started in";
        if (c.code == 2) {
            EXPECT_TRUE(err.contains(QStringLiteral("没有数据库类型"))) << err.toStdString();
            EXPECT_TRUE(err.contains(QStringLiteral("请按“数据库配置”重新设置数据库连接。"))) << err.toStdString();
            EXPECT_FALSE(out.contains(QStringLiteral("数据库已建立。")));
            EXPECT_FALSE(QFileInfo::exists(dataDir() + QStringLiteral("/ruvo")));
            EXPECT_FALSE(QFileInfo::exists(dataDir() + QStringLiteral("/ruvo.db")));
        } else {
            EXPECT_TRUE(out.contains(QStringLiteral("数据库已建立。")));
            EXPECT_TRUE(QFileInfo::exists(dataDir() + QStringLiteral("/ruvo"))) << "the named file in the data folder";
        }
    }
}

TEST_P(ClientProcessTest, PrivateFilesAreClosedToOthers)
{
    const QFileDevice::Permissions file = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions folder = file | QFileDevice::ExeOwner;
    const QFileDevice::Permissions open = folder | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther;
    const QString database = dataDir() + QStringLiteral("/ruvo.db");
    const bool embedded = GetParam() == db::Engine::Sqlite;
    auto mode = [](const QString &path) {
        return QFileInfo(path).permissions() & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                                QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    };
    storeSettings();
    EXPECT_EQ(mode(settingsFile()), file) << "the settings file is created closed";
    // Created closed ...
    EXPECT_EQ(run({QStringLiteral("--setup-database")}).code, 0);
    EXPECT_EQ(mode(dataDir()), folder);
    if (embedded)
        EXPECT_EQ(mode(database), file);
    // ... and files left open by an earlier version are closed at start-up.
    QFile::setPermissions(settingsFile(), open);
    QFile::setPermissions(dataDir(), open);
    if (embedded)
        QFile::setPermissions(database, open);
    EXPECT_EQ(run({QStringLiteral("--setup-database")}).code, 1);
    EXPECT_EQ(mode(settingsFile()), file);
    EXPECT_EQ(mode(dataDir()), folder);
    if (embedded) {
        EXPECT_EQ(mode(database), file);
        for (const QString &name : QDir(dataDir()).entryList(QDir::Files))
            EXPECT_EQ(mode(dataDir() + u'/' + name), file) << name.toStdString();
    }
}

// The client started on a new embedded database sets it up and shows the
// login window; ended then by a termination signal (the desktop session
// ending, a kill, Ctrl+C) it closes the database before it goes: the log is
// copied into the file, and a copy of ruvo.db alone, as the manual tells
// users to make it, holds what the client stored.
TEST_P(ClientProcessTest, ASignalledClientLeavesTheDatabaseFileWholeForACopy)
{
    if (GetParam() != db::Engine::Sqlite)
        GTEST_SKIP() << "the embedded database's file";
    const QString database = dataDir() + QStringLiteral("/ruvo.db");
    auto users = [](const QString &file) {
        return readValue(file, QStringLiteral("SELECT count(*) FROM t_xskq_gly")).toInt();
    };
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(number);
        QDir(dataDir()).removeRecursively();
        storeSettings();
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral(RUVO_CLIENT_PATH));
        ASSERT_TRUE(p.waitForStarted(testsupport::WaitGuardMs));
        bool ready = false;
        for (QDeadlineTimer guard(testsupport::WaitGuardMs); !ready && !guard.hasExpired() && p.state() == QProcess::Running;) {
            ready = QFileInfo::exists(database) && users(database) > 0;
            if (!ready)
                QThread::msleep(50);
        }
        ASSERT_TRUE(ready) << "the client did not set up its database: " << p.readAllStandardError().toStdString();
        // The login window has done its own reads and writes once the
        // client ends on the signal instead of dying of it.
        ASSERT_TRUE(catchesSignal(p.processId(), number)) << "the client never took the signal";
        ::kill(pid_t(p.processId()), number);
        ASSERT_TRUE(p.waitForFinished(testsupport::WaitGuardMs));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 128 + number);
        QTemporaryDir copyDir;
        const QString copy = copyAlone(database, copyDir);
        ASSERT_FALSE(copy.isEmpty());
        EXPECT_GT(users(copy), 0);
        EXPECT_FALSE(QFileInfo(database + QStringLiteral("-wal")).size() > 0) << "the log still holds commits";
    }
}

// A user leaves the client by each of its ways out, on a new embedded
// database: logged in as the administrator with the default password, the
// password changed in the window the login opens, then 退出系统 or the main
// window closed; or, before any login, the login window's 退出 (the start-up
// has stored the database's first rows). With a sheet left unsaved behind
// another, one press of 退出系统 asks about it once and, answered 是, ends
// the client. The file alone, copied as the manual says, holds every commit.
// The client is worked by a user loaded into it as a Qt plugin
// (driver/ExitDriver.cpp), through its named controls.
TEST_P(ClientProcessTest, EveryWayOutLeavesTheDatabaseFileWholeForACopy)
{
    if (GetParam() != db::Engine::Sqlite)
        GTEST_SKIP() << "the embedded database's file";
    const QString database = dataDir() + QStringLiteral("/ruvo.db");
    const QString oldPassword = QStringLiteral("90615273"), newPassword = QStringLiteral("Exit-2026-q7");
    struct Case {
        const char *how;
        bool changesPassword;
        const char *sheets = ""; // left open, as the driver names them
        const char *answers = "";
    };
    // Each way out on its own: a failed assertion ends that case only.
    const auto leave = [&](const Case &c) {
        QDir(dataDir()).removeRecursively();
        storeSettings();
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(RUVO_TEST_PLUGINS));
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"),
                   QStringLiteral("ruvo_exit_driver:%1/%2/%3/%4/%5")
                       .arg(QLatin1String(c.how), oldPassword, newPassword, QLatin1String(c.sheets), QLatin1String(c.answers)));
        const Outcome r = run({}, env);
        ASSERT_EQ(r.status, QProcess::NormalExit) << r.err.toStdString();
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        if (c.changesPassword)
            ASSERT_TRUE(r.err.contains(QStringLiteral("message: 密码修改成功！"))) << r.err.toStdString();
        EXPECT_EQ(r.err.count(QStringLiteral("message: 数据没有保存，真的要退出本窗口吗？")), qsizetype(qstrlen(c.answers)))
            << r.err.toStdString();
        QTemporaryDir copyDir;
        const QString copy = copyAlone(database, copyDir);
        ASSERT_FALSE(copy.isEmpty());
        EXPECT_EQ(readValue(copy, QStringLiteral("SELECT count(*) FROM t_xskq WHERE xskqdm = '000000'")).toInt(), 1)
            << "the authority's record the start-up stored";
        const QVariant stored = readValue(copy, QStringLiteral("SELECT ry_password FROM t_xskq_gly WHERE dm = '00'"));
        ASSERT_TRUE(stored.isValid()) << "the administrator's row";
        EXPECT_EQ(core::passwords::verify(c.changesPassword ? newPassword : oldPassword, stored),
                  core::passwords::Verdict::Match);
        EXPECT_FALSE(QFileInfo(database + QStringLiteral("-wal")).size() > 0) << "the log still holds commits";
    };
    for (const Case &c : {Case{"menu", true}, Case{"close", true}, Case{"login", false},
                          Case{"menu", true, "plan+-site", "Y"}}) {
        SCOPED_TRACE(std::string(c.how) + " " + c.sheets);
        leave(c);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ClientProcessTest, ::testing::ValuesIn(::testsupport::testEngines()),
                         ::testsupport::engineParamName);

} // namespace
