// The connection settings window's logic: display of the stored values,
// field checks, test, save and the registration-file export.
#include "cipher/Cipher.h"
#include "core/settings/OdbcSettings.h"
#include "tests/core/LoginFixtures.h"
#include "tests/support/TestDb.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace core::settings;
namespace setting = platform::setting;
using platform::Settings;

namespace {
// The key is taken from the application's state at each call, so saving and loading within a test
// use the same one. The tests compare results under that key and do not depend on its value.
QString key()
{
    return core::app().sys_mm;
}
// Fields for the server engine, with every text kept exactly as given, because the tests look at
// how surrounding blanks are treated.
OdbcFields serverFields(const char *server, const char *database, const char *account, const char *password)
{
    OdbcFields f;
    f.engine = db::Engine::Postgres;
    f.server = QString::fromUtf8(server);
    f.database = QString::fromUtf8(database);
    f.account = QString::fromUtf8(account);
    f.password = QString::fromUtf8(password);
    return f;
}
} // namespace

// Without a stored engine the fields fall back to the embedded one and its default file. For
// PostgreSQL a database name of blanks alone counts as missing and shows the default, while " kw "
// has content and keeps its blanks.
TEST(OdbcSettings, OpeningWithoutSettings)
{
    testsupport::ScratchSettings store;
    auto f = loadStoredFields(key());
    EXPECT_EQ(f.engine, db::Engine::Sqlite);
    EXPECT_EQ(f.database, db::ConnectionSettings::defaultSqliteFile());
    EXPECT_TRUE(f.server.isEmpty());
    EXPECT_TRUE(f.account.isEmpty());
    EXPECT_TRUE(f.password.isEmpty());

    Settings::setValue(setting::Engine, QStringLiteral("postgres"));
    Settings::setValue(setting::Database, QStringLiteral("  "));
    f = loadStoredFields(key());
    EXPECT_EQ(f.database, QStringLiteral("ruvo"));
    EXPECT_EQ(Settings::text(setting::Database), QStringLiteral("  ")) << "the opening writes nothing";
    Settings::setValue(setting::Database, QStringLiteral(" kw "));
    EXPECT_EQ(loadStoredFields(key()).database, QStringLiteral(" kw ")) << "shown with its blanks";
}

// The check stops at the first bad field, in the order server, database, account, password. With
// all four empty only the server is reported; with a server given and the other three blank, only
// the database.
TEST(OdbcSettings, FieldChecksInOrder)
{
    struct Case {
        OdbcFields fields;
        // Empty means that the fields pass. Blanks alone count as no input, but a password with
        // blanks around a letter is accepted.
        std::optional<OdbcField> field;
        const char *message;
    };
    const Case cases[] = {
        {serverFields("", "", "", ""), OdbcField::Server, "请输入数据库服务器的名称或IP地址！\r如：LUNARO、192.168.0.1"},
        {serverFields("  ", "ruvo", "sa", "pw"), OdbcField::Server, "请输入数据库服务器的名称或IP地址！\r如：LUNARO、192.168.0.1"},
        {serverFields("db", " ", "", ""), OdbcField::Database, "请输入数据库名称！\r如：ruvo、tovsa"},
        {serverFields("db", "ruvo", " ", ""), OdbcField::Account, "请输入连接数据库服务器的帐号！\r如：postgres"},
        {serverFields("db", "ruvo", "sa", "   "), OdbcField::Password, "请输入连接数据库服务器的帐号的密码！"},
        {serverFields("db", "ruvo", "sa", " p "), std::nullopt, ""},
    };
    for (const auto &c : cases) {
        const auto problem = checkFields(c.fields);
        // The ASSERT also guards the body below: once both sides agree, a problem means that
        // c.field holds a value and may be dereferenced.
        ASSERT_EQ(problem.has_value(), c.field.has_value()) << c.message;
        if (problem) {
            EXPECT_EQ(problem->field, *c.field);
            EXPECT_EQ(problem->message, QString::fromUtf8(c.message));
        }
    }
    OdbcFields embedded;
    EXPECT_FALSE(checkFields(embedded).has_value()) << "the embedded engine needs no server, account or password";
}

// The test of a connection trims the database name alone. Saving trims the server, database and
// account as well, but not the password, whose blanks may belong to it: " sa " is stored as "sa",
// while " p w " comes back unchanged.
TEST(OdbcSettings, TestAndSaveTrimDifferently)
{
    const auto f = serverFields(" db1 ", " ruvo ", " sa ", " p w ");
    const auto t = testSettings(f);
    EXPECT_EQ(t.servername, QStringLiteral(" db1 "));
    EXPECT_EQ(t.database, QStringLiteral("ruvo"));
    EXPECT_EQ(t.user, QStringLiteral(" sa "));
    EXPECT_EQ(t.password, QStringLiteral(" p w "));

    testsupport::ScratchSettings store;
    ASSERT_TRUE(saveFields(f, key(), core::app().ver));
    EXPECT_EQ(Settings::text(setting::Engine), QStringLiteral("postgres"));
    EXPECT_EQ(Settings::text(setting::ServerName), QStringLiteral("db1"));
    EXPECT_EQ(Settings::text(setting::Database), QStringLiteral("ruvo"));
    // Comparing stored text with a fresh encipherment works only while the same key and input give
    // the same output. A cipher with a random part would need the stored value deciphered instead.
    EXPECT_EQ(Settings::text(setting::User), *cipher::encipher(key(), QStringLiteral("sa")));
    EXPECT_EQ(Settings::text(setting::Password), *cipher::encipher(key(), QStringLiteral(" p w ")));
    EXPECT_EQ(Settings::text(setting::Version), QStringLiteral("3.22"));
    const auto back = loadStoredFields(key());
    EXPECT_EQ(back.account, QStringLiteral("sa"));
    EXPECT_EQ(back.password, QStringLiteral(" p w "));
}

TEST(OdbcSettings, SaveFailureIsReported)
{
    testsupport::ScratchSettings store;
    // A store that cannot be written: its file is a folder.
    platform::Settings::useFile(store.dir());
    EXPECT_FALSE(saveFields(serverFields("db1", "ruvo", "sa", "pw"), key(), core::app().ver));
}

TEST(OdbcExport, ExactBytes)
{
    testsupport::ScratchSettings store;
    EXPECT_EQ(exportBytes(), QByteArray("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\ruvo\\kh]\r\n"
                                        "\"servername\"=\"\"\r\n\"database\"=\"\"\r\n\"user\"=\"\"\r\n"
                                        "\"password\"=\"\"\r\n\"bz\"=\"\"\r\n"))
        << "a client that never saved: every value empty";

    // Holds each kind of character that needs care: a backslash, which is doubled; quotes, which
    // get a backslash in front; and Chinese text, which goes out as GBK bytes. The value therefore
    // ends in \"1\" before its closing quote.
    Settings::setValue(setting::ServerName, QStringLiteral("srv\\实例\"1\""));
    Settings::setValue(setting::Database, QStringLiteral("ruvo"));
    // The account and the password are exported just as they are stored, with no deciphering on
    // the way.
    Settings::setValue(setting::User, QStringLiteral("0123456789ABCDEF"));
    Settings::setValue(setting::Password, QStringLiteral("FEDCBA9876543210"));
    Settings::setValue(setting::Version, QStringLiteral("3.22"));
    const QByteArray expected = QByteArray("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\ruvo\\kh]\r\n"
                                           "\"servername\"=\"srv\\\\") +
                                *cipher::toGbk(QStringLiteral("实例")) +
                                QByteArray("\\\"1\\\"\"\r\n\"database\"=\"ruvo\"\r\n"
                                           "\"user\"=\"0123456789ABCDEF\"\r\n\"password\"=\"FEDCBA9876543210\"\r\n"
                                           "\"bz\"=\"3.22\"\r\n");
    EXPECT_EQ(exportBytes(), expected);
    // Eight line ends: the header, the blank line, the key and the five values. The file stops
    // after the last value, without a closing blank line.
    EXPECT_EQ(exportBytes().count("\r\n"), 8);
    EXPECT_FALSE(exportBytes().endsWith("\r\n\r\n"));
}

// The extension is added unless the name already has it in any mix of cases. Another extension is
// kept and not replaced, so settings.txt becomes settings.txt.REG.
TEST(OdbcExport, FileNameRuleAndWriting)
{
    struct Case {
        const char *chosen, *path;
    };
    const Case cases[] = {
        {"/tmp/settings", "/tmp/settings.REG"},   {"/tmp/settings.reg", "/tmp/settings.reg"},
        {"/tmp/settings.Reg", "/tmp/settings.Reg"}, {"/tmp/settings.txt", "/tmp/settings.txt.REG"},
        {"/tmp/s.REG", "/tmp/s.REG"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(exportPath(QString::fromUtf8(c.chosen)), QString::fromUtf8(c.path));

    testsupport::ScratchSettings store;
    const QString path = store.dir() + QStringLiteral("/out.REG");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Longer than the export, so any bytes left over from the old file would show up in the
        // comparison below.
        f.write(QByteArray(4000, 'x'));
    }
    ASSERT_TRUE(writeExport(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), exportBytes()) << "an existing file is replaced whole";
    // The file carries the enciphered account: its owner alone reads it, new or replaced.
    const QString fresh = store.dir() + QStringLiteral("/new.REG");
    ASSERT_TRUE(writeExport(fresh));
    // Qt's User flags repeat what the current user may do, beside the Owner flags, so they are
    // masked out. What remains must be exactly read and write for the owner; one bit for the group
    // or others fails the test.
    for (const QString &written : {path, fresh})
        EXPECT_EQ(QFileInfo(written).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            << written.toStdString();
    // A missing folder is reported as a failure.
    EXPECT_FALSE(writeExport(store.dir() + QStringLiteral("/no/such/folder/out.REG")));
}

class OdbcConnectionTest : public testsupport::DbTest {};

// The test button must work on a connection apart from the application's, whether the attempt
// succeeds or fails, because the login window goes on using sqlca() afterwards.
TEST_P(OdbcConnectionTest, TestUsesAConnectionOfItsOwn)
{
    OdbcFields f;
    f.engine = GetParam();
    const auto s = db().settings();
    f.server = s.servername;
    // The blanks around the name make the connection depend on the trimming that testSettings()
    // does.
    f.database = QStringLiteral(" ") + s.database + QStringLiteral(" ");
    f.account = s.user;
    f.password = s.password;
    EXPECT_TRUE(testConnection(f));
    EXPECT_TRUE(sqlca().isConnected()) << "the application's connection is left alone";
    // A query proves more than the flag above: the connection is still usable, not just marked as
    // open.
    EXPECT_TRUE(sqlca().scalar(QStringLiteral("SELECT count(*) FROM t_xskq")).has_value());

    if (isPostgres())
        f.server = QStringLiteral("127.0.0.1:1");
    else
        f.database = QDir::tempPath() + QStringLiteral("/no/such/folder/x.db");
    EXPECT_FALSE(testConnection(f));
    EXPECT_TRUE(sqlca().isConnected());
}

RUVO_DB_TEST_SUITE(OdbcConnectionTest);
