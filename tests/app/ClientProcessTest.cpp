// The client run as a process, as a script or an installer runs it: every
// way out of `ruvo --setup-database` ends with its own exit status, never with
// a crash; a client ended by the desktop session (a termination signal)
// leaves an embedded database whose file alone holds its commits.
#include "cipher/Cipher.h"
#include "platform/Settings.h"
#include "tests/support/TestDb.h"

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

    Outcome run(const QStringList &arguments)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir());
        env.insert(QStringLiteral("RUVO_DATA_DIR"), dataDir());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(RUVO_CLIENT_PATH), arguments);
        Outcome r;
        if (!p.waitForFinished(60000)) {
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
    // The rows of the authority's users, read by a connection of its own.
    auto users = [](const QString &file) {
        const QString name = QStringLiteral("process_test_reader");
        int count = -1;
        {
            QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            reader.setDatabaseName(file);
            reader.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (reader.open()) {
                QSqlQuery q(reader);
                if (q.exec(QStringLiteral("SELECT count(*) FROM t_xskq_gly")) && q.next())
                    count = q.value(0).toInt();
            }
            reader.close();
        }
        QSqlDatabase::removeDatabase(name);
        return count;
    };
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(number);
        QDir(dataDir()).removeRecursively();
        storeSettings();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir());
        env.insert(QStringLiteral("RUVO_DATA_DIR"), dataDir());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(RUVO_CLIENT_PATH));
        ASSERT_TRUE(p.waitForStarted(30000));
        bool ready = false;
        for (int i = 0; i < 600 && !ready && p.state() == QProcess::Running; ++i) {
            ready = QFileInfo::exists(database) && users(database) > 0;
            if (!ready)
                QThread::msleep(50);
        }
        ASSERT_TRUE(ready) << "the client did not set up its database: " << p.readAllStandardError().toStdString();
        QThread::msleep(300); // the login window's own reads and writes
        ::kill(pid_t(p.processId()), number);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 128 + number);
        // The file alone: a copy without the log beside it.
        QTemporaryDir copyDir;
        const QString copy = copyDir.filePath(QStringLiteral("ruvo.db"));
        ASSERT_TRUE(QFile::copy(database, copy));
        EXPECT_GT(users(copy), 0);
        EXPECT_FALSE(QFileInfo(database + QStringLiteral("-wal")).size() > 0) << "the log still holds commits";
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ClientProcessTest, ::testing::ValuesIn(::testsupport::testEngines()),
                         ::testsupport::engineParamName);

} // namespace
