// Start-up connection, version check, user list and credential check.
#include "cipher/Cipher.h"
#include "core/login/Credentials.h"
#include "core/login/Passwords.h"
#include "core/login/SingleInstance.h"
#include "core/login/StartupConnection.h"
#include "core/login/UserList.h"
#include "core/login/VersionCheck.h"
#include "platform/MessageService.h"
#include "tests/core/LoginFixtures.h"
#include "tests/support/Noise.h"
#include "tests/support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace core::login;
namespace setting = platform::setting;
using platform::Settings;

namespace {

// Follows a client's start from its stored settings to a logged-in user: the single-instance lock,
// the settings, the connection with its authority record, the version check, the user list and the
// password check. Tests on a scratch database write rows through db() and then call the login
// functions with sqlca(). Results are read from return values, from the shared core::app() and
// from recorded message boxes, so that state is reset wherever an earlier step could show through.
// Stored accounts are enciphered with the key in the application state, which the helper here uses
// as well.
QString enc(const QString &plain)
{
    return *cipher::encipher(core::app().sys_mm, plain);
}

// Takes only well-formed number texts, as the optional result of parse is dereferenced directly.
db::Decimal dec(const char *text)
{
    return *db::Decimal::parse(QString::fromLatin1(text));
}

// Turns the entries into their display texts in list order, so one comparison covers content and
// order. Such a text is the code, a blank and the name, as in "01 考务科".
QStringList texts(const UserList &list)
{
    QStringList out;
    for (const auto &e : list.entries)
        out << e.text();
    return out;
}

} // namespace

// ---------------------------------------------------------------- single instance

TEST(SingleInstance, SecondClientIsRefused)
{
    QTemporaryDir dir;
    // The lock file lies in a temporary folder, so a client running on the same machine does not
    // disturb the test.
    const QString path = dir.filePath(QStringLiteral("ruvo.lock"));
    SingleInstance first(path);
    ASSERT_TRUE(first.acquire());
    platform::ScriptedMessages messages;
    {
        SingleInstance second(path);
        EXPECT_FALSE(claimSingleInstance(second));
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.last()->title, QStringLiteral("注意"));
        EXPECT_EQ(messages.last()->text, QStringLiteral("本程序已经运行!"));
        EXPECT_EQ(messages.last()->icon, platform::Icon::StopSign);
    }
    // The object that holds the lock asks again and must still get it. Neither the refused attempt
    // nor the destruction of second may take the lock file away.
    EXPECT_TRUE(first.acquire()) << "the first keeps its lock";
}

TEST(SingleInstance, LockOfAFinishedClientIsTakenOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ruvo.lock"));
    {
        // This object gives up its lock at the end of the block, so the file written next is the
        // only trace of an earlier client.
        SingleInstance earlier(path);
        ASSERT_TRUE(earlier.acquire());
    }
    // A lock file left by a process that no longer runs.
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // The lines hold a process number, a program name and a host name. The host has to be this
    // machine, because a process number can only be checked for a running process on its own host.
    stale.write("999999999\nruvo\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    SingleInstance next(path);
    platform::ScriptedMessages messages;
    EXPECT_TRUE(claimSingleInstance(next));
    EXPECT_TRUE(messages.shown().empty());
}

// ---------------------------------------------------------------- stored settings

TEST(StartupSettings, NoSettingsMeansTheEmbeddedDefaultDatabase)
{
    testsupport::ScratchSettings store;
    const auto s = readStartupSettings();
    EXPECT_TRUE(s.configured);
    EXPECT_EQ(s.connection.engine, db::Engine::Sqlite);
    EXPECT_TRUE(s.connection.database.isEmpty()) << "empty: the default file";
    EXPECT_FALSE(Settings::contains(setting::Database)) << "no \"ruvo\" file name is written for the embedded engine";
    EXPECT_EQ(s.serverText, QStringLiteral("ruvo.db")) << "the status bar names the database file";
    Settings::setValue(setting::Database, QStringLiteral(" /data/kw 2024.db "));
    Settings::setValue(setting::ServerName, QStringLiteral("db1"));
    // Blanks around the path and its folder are dropped, but the blank inside the file name stays:
    // " /data/kw 2024.db " gives "kw 2024.db". The server name db1 is not shown, since the engine
    // is still the embedded one.
    EXPECT_EQ(readStartupSettings().serverText, QStringLiteral("kw 2024.db"));
}

// A settings file that cannot be used says so and names 数据库配置; it never
// falls back to the embedded database in place of the one configured.
TEST(StartupSettings, DamagedSettingsAreSaidNotReplaced)
{
    const QByteArray noise = testsupport::noise(4096);
    struct Case {
        const char *name;
        QByteArray file;
        QString says;
    };
    // The problem text is checked in two halves: the cause, which differs from case to case, and
    // this closing sentence, which is the same for all.
    const QString redo = QStringLiteral("请按“数据库配置”重新设置数据库连接。");
    // The cases fail at different depths: the file cannot be read at all, it can be read but names
    // an unknown engine, or the engine is known but the account is not valid cipher text.
    for (const Case &c :
         {Case{"random bytes", noise, QStringLiteral("已损坏，无法读取")},
          Case{"unknown engine", "[General]\nengine=oracle\nservername=db1\n", QStringLiteral("数据库类型“oracle”无法识别")},
          Case{"account not deciphered", "[General]\nengine=postgres\nservername=db1\nuser=ZZ\npassword=0123\n",
               QStringLiteral("数据库帐号或密码无法解密")}}) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchSettings store;
        // The file is written directly, because going through Settings would produce a well-formed
        // one.
        QFile f(store.path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.file);
        f.close();
        // The store was pointed at this path before the file had any content, so it is selected
        // again after the write.
        Settings::useFile(store.path());
        const auto s = readStartupSettings();
        EXPECT_TRUE(s.problem.contains(c.says)) << s.problem.toStdString();
        EXPECT_TRUE(s.problem.endsWith(redo)) << s.problem.toStdString();
    }
}

TEST(StartupSettings, NoSettingsConnectsAFreshDefaultFile)
{
    testsupport::ScratchSettings store;
    // A default file left from an earlier run would hide whether a new database gets its tables,
    // so it is removed before the connection is made.
    QFile::remove(db::ConnectionSettings::defaultSqliteFile());
    db::Sqlca sqlca(QStringLiteral("startup_default"));
    ASSERT_TRUE(connectDatabase(sqlca, readStartupSettings().connection)) << sqlca.errorMessage().toStdString();
    EXPECT_TRUE(db::schemaPresent(sqlca)) << "the new embedded database is set up";
    // The record is loaded into a local state, which keeps core::app() out of this test.
    core::AppState state;
    loadAuthorityRecord(sqlca, state);
    EXPECT_FALSE(sqlca.engineInTransaction());
    EXPECT_EQ(state.my_xskqmc, QStringLiteral("我的单位名称"));
    // The connection is closed before the file is removed, because some platforms refuse to delete
    // an open file.
    sqlca.disconnect();
    QFile::remove(db::ConnectionSettings::defaultSqliteFile());
}

TEST(StartupSettings, ServerEngineRules)
{
    testsupport::ScratchSettings store;
    Settings::setValue(setting::Engine, QStringLiteral("postgres"));
    Settings::setValue(setting::Database, QStringLiteral("   "));
    Settings::setValue(setting::User, enc(QStringLiteral("sa")));
    Settings::setValue(setting::Password, enc(QStringLiteral(" pw 1 ")));

    // Reading the settings can also write them: with a server engine, a blank database name is
    // replaced by "ruvo" in the store itself. The password keeps its outer blanks, which belong to
    // it.
    auto s = readStartupSettings();
    EXPECT_FALSE(s.configured) << "no server name";
    EXPECT_EQ(Settings::text(setting::Database), QStringLiteral("ruvo")) << "blank database rewritten";
    EXPECT_EQ(s.connection.database, QStringLiteral("ruvo"));
    EXPECT_EQ(s.connection.user, QStringLiteral("sa"));
    EXPECT_EQ(s.connection.password, QStringLiteral(" pw 1 "));

    Settings::setValue(setting::ServerName, QStringLiteral("   "));
    EXPECT_FALSE(readStartupSettings().configured) << "blanks only count as no server";

    Settings::setValue(setting::ServerName, QStringLiteral(" db.example \\ a "));
    Settings::setValue(setting::Database, QStringLiteral(" kw2024 "));
    // The connection gets the database name without its outer blanks, but the store is left alone,
    // since only a blank name is rewritten. The server text keeps every blank for display.
    s = readStartupSettings();
    EXPECT_TRUE(s.configured);
    EXPECT_EQ(s.serverText, QStringLiteral(" db.example \\ a ")) << "kept as stored for the status bar";
    EXPECT_EQ(s.connection.database, QStringLiteral("kw2024"));
    EXPECT_EQ(Settings::text(setting::Database), QStringLiteral(" kw2024 ")) << "a name with blanks stays as stored";
    // The setting is in seconds and the connection takes milliseconds: the default is multiplied
    // by 1000, and a stored 90 gives 90000.
    EXPECT_EQ(s.connection.idleTransactionTimeoutMs, db::DefaultIdleTransactionSeconds * 1000);
    Settings::setValue(QString::fromLatin1(db::IdleTransactionSetting), QStringLiteral("90"));
    EXPECT_EQ(readStartupSettings().connection.idleTransactionTimeoutMs, 90000) << "the client keeps its own bound";
}

// ---------------------------------------------------------------- connecting

class StartupConnectionTest : public testsupport::DbTest {
protected:
    // Writes the scratch database's settings into the store, as the settings
    // window would.
    void storeSettingsOf(const db::ConnectionSettings &c)
    {
        Settings::setValue(setting::Engine, db::engineName(c.engine));
        Settings::setValue(setting::ServerName, c.servername);
        Settings::setValue(setting::Database, c.database);
        // User and password go into the store enciphered, because readStartupSettings deciphers
        // them; the other values are stored as plain text.
        Settings::setValue(setting::User, enc(c.user));
        Settings::setValue(setting::Password, enc(c.password));
    }
    // Call it after storeSettingsOf, whose values it reads back. The schema is not among the
    // stored settings, so it is copied from the scratch connection; without it the tables would be
    // looked for in another schema.
    StartupSettings startupSettings()
    {
        auto s = readStartupSettings();
        s.connection.schema = db().settings().schema; // the test's own PostgreSQL schema
        return s;
    }
    testsupport::ScratchSettings m_store;
};

TEST_P(StartupConnectionTest, ConnectsAndCreatesTheAuthorityRecord)
{
    storeSettingsOf(db().settings());
    const auto s = startupSettings();
    ASSERT_TRUE(s.configured);
    ASSERT_TRUE(connectDatabase(sqlca(), s.connection)) << sqlca().errorMessage().toStdString();
    // Connecting alone adds no record. The row checked below can therefore only come from
    // loadAuthorityRecord.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_xskq")).toInt(), 0);

    loadAuthorityRecord(sqlca());
    EXPECT_EQ(core::app().my_xskqdm, QStringLiteral("000000"));
    EXPECT_EQ(core::app().my_xskqmc, QStringLiteral("我的单位名称"));
    EXPECT_FALSE(sqlca().inTransaction()); // stored without the caller's commit
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT kqmc FROM t_xskq WHERE xskqdm = '000000'")).toString(),
              QStringLiteral("我的单位名称"));

    // A filled table is read, not added to.
    db().exec(QStringLiteral("UPDATE t_xskq SET xskqdm = '430000', kqmc = '长沙市教育考试院'"));
    db().commit();
    // The reset drops the values of the first load, so those checked next must have been read from
    // the table.
    core::app().reset();
    loadAuthorityRecord(sqlca());
    EXPECT_EQ(core::app().my_xskqdm, QStringLiteral("430000"));
    EXPECT_EQ(core::app().my_xskqmc, QStringLiteral("长沙市教育考试院"));
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_xskq")).toInt(), 1);
}

TEST_P(StartupConnectionTest, FailedConnectionLeavesSqlcaDisconnected)
{
    auto bad = db().settings();
    // Each engine needs its own way to fail: PostgreSQL gets a local port where no server is
    // expected, and SQLite a folder that does not exist, as it creates a missing file but not a
    // missing folder.
    if (isPostgres())
        bad.servername = QStringLiteral("127.0.0.1:1");
    else
        bad.database = QDir::tempPath() + QStringLiteral("/no/such/folder/ruvo.db");
    storeSettingsOf(bad);
    const auto s = startupSettings();
    EXPECT_FALSE(connectDatabase(sqlca(), s.connection));
    EXPECT_FALSE(sqlca().isConnected());
}

TEST_P(StartupConnectionTest, MissingAuthorityTableIsNotReported)
{
    db().exec(QStringLiteral("DROP TABLE t_xskq"));
    db().commit();
    // This name serves as a marker. After the failed read the code is 000000 while the name still
    // stands, so a failure does not put the default name in its place.
    core::app().my_xskqmc = QStringLiteral("旧名称");
    platform::ScriptedMessages messages;
    loadAuthorityRecord(sqlca());
    EXPECT_EQ(core::app().my_xskqdm, QStringLiteral("000000"));
    EXPECT_EQ(core::app().my_xskqmc, QStringLiteral("旧名称"));
    EXPECT_TRUE(messages.shown().empty());
}

RUVO_DB_TEST_SUITE(StartupConnectionTest);

// ---------------------------------------------------------------- version check

TEST(VersionCheck, DecisionTable)
{
    const auto running = dec("3.220");
    struct Case {
        std::optional<db::Decimal> newest;
        bool newer;
    };
    const Case cases[] = {
        {std::nullopt, false}, {dec("0"), false}, {dec("3.219"), false},
        {dec("3.220"), false}, {dec("3.221"), true}, {dec("4"), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isNewer(c.newest, running), c.newer) << (c.newest ? c.newest->toString().toStdString() : "none");
    // Closing zeros are dropped for display, so 3.220 reads 3.22. The text is built with \r\r
    // here, while the message recorded in QuestionAnswersAndUpdaterStart has \n\n, so the breaks
    // are converted on the way.
    EXPECT_EQ(updateQuestion(running, dec("3.230")), QStringLiteral("我的版本：3.22，最新版本：3.23\r\r现在更新吗？"));
}

class VersionCheckTest : public testsupport::DbTest {
protected:
    // Adds one file row, with NULL as its version when none is given. Rows pile up within a test,
    // so a later check sees everything published before it.
    void publish(const char *name, std::optional<db::Decimal> ver)
    {
        db().exec(QStringLiteral("INSERT INTO t_file (filename, ver) VALUES (?, ?)"),
                  {QString::fromLatin1(name), ver ? QVariant::fromValue(*ver) : QVariant()});
        db().commit();
    }
    // An updater file in a folder of the test's own.
    UpdaterStarter starter(bool present, bool starts)
    {
        UpdaterStarter s;
        s.program = m_dir.filePath(updaterFileName());
        // The same path is used by every call within a test, so a file from an earlier call must
        // go before the missing case can be tried.
        QFile::remove(s.program);
        if (present) {
            QFile f(s.program);
            f.open(QIODevice::WriteOnly);
            // The script is never run, because start is replaced below; the file only has to exist
            // and be executable.
            f.write("#!/bin/sh\n");
            f.close();
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        }
        // Stands in for launching a process: it notes program and folder as one text joined by a
        // bar and answers as the test wishes. It writes to the fixture's m_started, so the starter
        // must not outlive the fixture.
        s.start = [this, starts](const QString &program, const QString &dir) {
            m_started << program + u'|' + dir;
            return starts;
        };
        return s;
    }
    // The running version is fixed at 3.220, so a published 3.220 raises no question and 3.230
    // does.
    UpdateOutcome run(const UpdaterStarter &s)
    {
        return runVersionCheck(sqlca(), dec("3.220"), QStringLiteral("星衡 V3.22"), s);
    }
    QTemporaryDir m_dir;
    QStringList m_started;
};

TEST_P(VersionCheckTest, NewestNonNullVersion)
{
    EXPECT_FALSE(newestPublishedVersion(sqlca()).has_value()) << "empty table";
    publish("a.dll", std::nullopt);
    EXPECT_FALSE(newestPublishedVersion(sqlca()).has_value()) << "only NULL versions";
    publish("ruvo.exe", dec("3.230"));
    publish("b.dll", dec("3.225"));
    publish("c.dll", std::nullopt);
    // The largest value wins regardless of row order: of NULL, 3.230, 3.225 and NULL it is 3.230,
    // although 3.225 was added later.
    EXPECT_EQ(newestPublishedVersion(sqlca()), dec("3.230"));

    db().exec(QStringLiteral("DROP TABLE t_file"));
    db().commit();
    // A table that cannot be read gives the same empty answer as one without versions, so the
    // version check does not stop the login.
    EXPECT_FALSE(newestPublishedVersion(sqlca()).has_value());
}

TEST_P(VersionCheckTest, QuestionAnswersAndUpdaterStart)
{
    platform::ScriptedMessages messages;
    // Nothing newer: no question.
    publish("ruvo.exe", dec("3.220"));
    EXPECT_EQ(run(starter(true, true)), UpdateOutcome::Continue);
    EXPECT_TRUE(messages.shown().empty());

    // From here on the newest version is 3.230 against the running 3.220, so each further run asks
    // the question.
    publish("ruvo2.exe", dec("3.230"));
    // No.
    messages.answerNo();
    EXPECT_EQ(run(starter(true, true)), UpdateOutcome::Continue);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last()->text, QStringLiteral("我的版本：3.22，最新版本：3.23\n\n现在更新吗？"));
    EXPECT_EQ(messages.last()->icon, platform::Icon::Question);
    EXPECT_TRUE(m_started.isEmpty());

    // Yes, updater missing.
    messages.clear();
    messages.answerYes();
    EXPECT_EQ(run(starter(false, true)), UpdateOutcome::Continue);
    // The first message is the question and the second the report. m_started stays empty, because
    // no start is tried without the file.
    ASSERT_EQ(messages.shown().size(), 2u);
    EXPECT_EQ(messages.last()->text, QStringLiteral("没有找到更新程序“%1”，无法更新！").arg(updaterFileName()));
    EXPECT_EQ(messages.last()->icon, platform::Icon::StopSign);
    EXPECT_TRUE(m_started.isEmpty());

    // Yes, updater present but it does not start: reported, the login goes on.
    messages.clear();
    messages.answerYes();
    EXPECT_EQ(run(starter(true, false)), UpdateOutcome::Continue);
    ASSERT_EQ(messages.shown().size(), 2u);
    EXPECT_EQ(messages.last()->icon, platform::Icon::StopSign);
    // The one entry shows that the start was really attempted; its failure comes from the answer
    // false, not from a missing file.
    EXPECT_EQ(m_started.size(), 1);

    // Yes, and it starts: by its full path, in its own folder.
    messages.clear();
    // The failed attempt above left an entry, which would otherwise stand at index 0 in place of
    // the one checked below.
    m_started.clear();
    messages.answerYes();
    // Of the five runs in this test, this is the one that ends in HandedOver. The question is its
    // only message.
    EXPECT_EQ(run(starter(true, true)), UpdateOutcome::HandedOver);
    EXPECT_EQ(messages.shown().size(), 1u);
    ASSERT_EQ(m_started.size(), 1);
    EXPECT_EQ(m_started[0], m_dir.filePath(updaterFileName()) + u'|' + m_dir.path());
}

RUVO_DB_TEST_SUITE(VersionCheckTest);

// ---------------------------------------------------------------- user list

class UserListTest : public testsupport::DbTest {
protected:
    // Leaving out the password stores NULL, since an invalid QVariant is bound as NULL. An empty
    // string is a different stored value, and the credential test covers both.
    void addUser(const char *dm, const char *mc, const char *zt, const QVariant &password = {})
    {
        db().exec(QStringLiteral("INSERT INTO t_xskq_gly (dm, mc, zt, ry_password) VALUES (?, ?, ?, ?)"),
                  {QString::fromUtf8(dm), QString::fromUtf8(mc), QString::fromUtf8(zt), password});
        db().commit();
    }
    // The type goes into dwlxdm, which sorts the list ahead of the code, and zt decides whether
    // the unit is listed.
    void addUnit(const char *code, const char *name, const char *type, const char *zt, const QVariant &password = {})
    {
        db().exec(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm, zt, gzdw_password) VALUES (?, ?, ?, ?, ?)"),
                  {QString::fromUtf8(code), QString::fromUtf8(name), QString::fromUtf8(type), QString::fromUtf8(zt),
                   password});
        db().commit();
    }
    // Counts the rows with code 00, to show whether loadUsers inserted the administrator once,
    // again or not at all.
    int admins() { return db().scalar(QStringLiteral("SELECT count(*) FROM t_xskq_gly WHERE dm = '00'")).toInt(); }
    testsupport::ScratchSettings m_store;
};

TEST_P(UserListTest, EmptyTableGetsTheAdministratorWithTheDefaultPassword)
{
    // Loading is more than a read: for type 1, a missing code 00 is inserted with a default
    // password and zt '1', and the transaction is finished before the call returns.
    const auto list = loadUsers(sqlca(), 1);
    ASSERT_TRUE(list.ok);
    EXPECT_EQ(texts(list), QStringList{QStringLiteral("00 系统管理员")});
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(admins(), 1);
    const auto stored = db().scalar(QStringLiteral("SELECT ry_password FROM t_xskq_gly WHERE dm = '00'"));
    EXPECT_TRUE(core::passwords::isHashed(stored.toString()));
    // The column holds a hash, so the default password is checked with verify and not by comparing
    // texts.
    EXPECT_EQ(core::passwords::verify(QStringLiteral("90615273"), stored), core::passwords::Verdict::Match);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT zt FROM t_xskq_gly WHERE dm = '00'")).toString(), QStringLiteral("1"));
    // Listed from now on, first, without a second insert.
    EXPECT_EQ(texts(loadUsers(sqlca(), 1)), QStringList{QStringLiteral("00 系统管理员")});
    EXPECT_EQ(admins(), 1);
}

TEST_P(UserListTest, ListedUsersInCodeOrderAdministratorLastWhenMissing)
{
    addUser("02", "财务科  ", "1");
    addUser("01", "考务科", "1");
    addUser("03", "停用", "0");
    auto list = loadUsers(sqlca(), 1);
    // The users were added as 02, 01, 03, so the result shows the sorting, and 03 is left out for
    // its zt '0'. The administrator just inserted is appended after the sorted rows and takes its
    // place by code only at the next load.
    EXPECT_EQ(texts(list), (QStringList{QStringLiteral("01 考务科"), QStringLiteral("02 财务科"),
                                        QStringLiteral("00 系统管理员")}));
    EXPECT_EQ(list.entries[1].code, QStringLiteral("02"));
    // The name was stored with two blanks at its end; the entry carries it without them.
    EXPECT_EQ(list.entries[1].name, QStringLiteral("财务科"));
    EXPECT_EQ(admins(), 1);
    // Now listed in code order.
    EXPECT_EQ(texts(loadUsers(sqlca(), 1)).first(), QStringLiteral("00 系统管理员"));
}

TEST_P(UserListTest, AdministratorThatMayNotLogInIsStillOffered)
{
    addUser("00", "系统管理员", "0", core::passwords::hash(QStringLiteral("admin-pw"), 1000));
    addUser("01", "考务科", "1");
    platform::ScriptedMessages messages;
    // Code 00 exists but has zt '0', so the read does not list it and the attempt to insert it
    // fails on the existing row. The entry is added at the end all the same, and the stored row is
    // not overwritten.
    const auto list = loadUsers(sqlca(), 1);
    ASSERT_TRUE(list.ok);
    EXPECT_EQ(texts(list), (QStringList{QStringLiteral("01 考务科"), QStringLiteral("00 系统管理员")}));
    EXPECT_TRUE(messages.shown().empty()) << "the failed insert is not reported";
    // The failed insert must not leave its transaction open: PostgreSQL refuses further statements
    // in a failed transaction until it is rolled back.
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(admins(), 1);
    // Its own password stays.
    EXPECT_EQ(core::passwords::checkStored(sqlca(), core::passwords::Account::AuthorityUser, QStringLiteral("00"),
                                           QStringLiteral("admin-pw")),
              core::passwords::Check::Accepted);
}

TEST_P(UserListTest, UnitsThatMayLogInByTypeAndCode)
{
    addUnit("430100002", "二中", "2", "1");
    addUnit("430100003", "三中 ", "1", "1");
    addUnit("430100001", "一中", "1", "1");
    addUnit("430100004", "停用", "1", "0");
    addUnit("430100005", "未定", "1", "");
    const auto list = loadUsers(sqlca(), 2);
    // Type comes before code: 430100003 of type 1 stands ahead of 430100002 of type 2. Units with
    // zt '0' or an empty zt are left out, so only '1' is listed here.
    EXPECT_EQ(texts(list), (QStringList{QStringLiteral("430100001 一中"), QStringLiteral("430100003 三中"),
                                        QStringLiteral("430100002 二中")}));
    EXPECT_EQ(admins(), 0) << "type 2 inserts nothing";
}

TEST_P(UserListTest, ReadErrorIsReturned)
{
    db().exec(QStringLiteral("DROP TABLE t_gzdw"));
    db().commit();
    const auto list = loadUsers(sqlca(), 2);
    // The ok flag tells a failed read from a list that merely has no entries; the cause stays in
    // sqlca for the caller.
    EXPECT_FALSE(list.ok);
    EXPECT_LT(sqlca().sqlcode, 0);
}

RUVO_DB_TEST_SUITE(UserListTest);

// ---------------------------------------------------------------- credential check

class CredentialTest : public UserListTest {};

TEST_P(CredentialTest, DecisionTable)
{
    addUser("01", "考务科", "1", core::passwords::hash(QStringLiteral("Kaowu 123"), 1000));
    addUser("02", "财务科", "1", QVariant());          // never set
    addUser("03", "档案室", "1", QStringLiteral(""));  // empty
    // An account in the older form: cipher text instead of a hash, with blanks around it that must
    // be ignored when it is read.
    addUser("04", "旧系统", "1", QStringLiteral("  ") + enc(QStringLiteral("old-pass")) + QStringLiteral(" "));
    addUnit("430100001", "一中", "1", "1", core::passwords::hash(QStringLiteral("school99"), 1000));

    struct Case {
        int type;
        const char *code, *name, *typed;
        LoginResult result;
    };
    // The order matters for code 04. Its wrong password is tried first, while the old value is
    // still stored, because the successful login after it replaces that value with a hash.
    const Case cases[] = {
        {1, "01", "考务科", "Kaowu 123", LoginResult::Accepted},
        {1, "01", "考务科", "kaowu 123", LoginResult::WrongPassword},  // case
        {1, "01", "考务科", "Kaowu 123 ", LoginResult::WrongPassword}, // trailing blank
        {1, "01", "考务科", "Kaowu123", LoginResult::WrongPassword},
        {1, "09", "已删除", "Kaowu 123", LoginResult::WrongPassword},  // row gone
        {1, "02", "财务科", "", LoginResult::WrongPassword},           // NULL
        {1, "02", "财务科", "anything", LoginResult::WrongPassword},
        {1, "03", "档案室", "", LoginResult::WrongPassword},           // empty stored
        {1, "04", "旧系统", "old-pass ", LoginResult::WrongPassword},
        {1, "04", "旧系统", "old-pass", LoginResult::Accepted},        // old value, blanks around
        {2, "430100001", "一中", "school99", LoginResult::Accepted},
        {2, "430100001", "一中", "School99", LoginResult::WrongPassword},
        {1, "430100001", "一中", "school99", LoginResult::WrongPassword}, // wrong type
    };
    for (const auto &c : cases) {
        // Clears what the previous case recorded, so the three values checked below come from this
        // call.
        core::app().reset();
        const UserEntry entry{QString::fromUtf8(c.code), QString::fromUtf8(c.name)};
        EXPECT_EQ(checkLogin(sqlca(), c.type, entry, QString::fromUtf8(c.typed)), c.result)
            << c.type << " " << c.code << " '" << c.typed << "'";
        // The user is recorded even when the password is wrong, so a filled state is no proof of a
        // login; the returned result alone tells that.
        EXPECT_EQ(core::app().yh_lx, c.type);
        EXPECT_EQ(core::app().cz_bh, QString::fromUtf8(c.code));
        EXPECT_EQ(core::app().cz_xm, QString::fromUtf8(c.name));
        // The upgrade of the old password writes to the database within checkLogin, which must
        // finish that transaction itself.
        EXPECT_FALSE(sqlca().inTransaction());
    }
    // The old value was upgraded at its successful login.
    const auto upgraded = db().scalar(QStringLiteral("SELECT ry_password FROM t_xskq_gly WHERE dm = '04'"));
    EXPECT_TRUE(core::passwords::isHashed(upgraded.toString()));

    core::app().reset();
    // Without a chosen user the check ends before anything is recorded, unlike a wrong password,
    // which leaves type, code and name behind.
    EXPECT_EQ(checkLogin(sqlca(), 1, std::nullopt, QStringLiteral("x")), LoginResult::NoUserChosen);
    EXPECT_EQ(core::app().yh_lx, 0) << "nothing recorded without a user";
}

TEST_P(CredentialTest, ReadErrorIsADatabaseError)
{
    // With the table gone the answer is DbError. A table that can be read but lacks the user's row
    // gives WrongPassword instead, as code 09 shows above.
    db().exec(QStringLiteral("DROP TABLE t_xskq_gly"));
    db().commit();
    EXPECT_EQ(checkLogin(sqlca(), 1, UserEntry{QStringLiteral("00"), QStringLiteral("系统管理员")}, QStringLiteral("x")),
              LoginResult::DbError);
}

// CredentialTest borrows the helpers of UserListTest but is a suite of its own, so it needs its
// own instantiation.
RUVO_DB_TEST_SUITE(CredentialTest);
