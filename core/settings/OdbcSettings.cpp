/*
 * Moves the connection settings between the settings store, the window's fields, a trial
 * connection and an export file. Account and password are enciphered in the store:
 * loadStoredFields deciphers them and saveFields enciphers them again with the same key. The
 * export reads the store, not the fields, so it carries those two values still enciphered. The
 * other functions work on an OdbcFields value and keep no state besides the counter that names
 * trial connections.
 */
#include "core/settings/OdbcSettings.h"

#include "cipher/Cipher.h"
#include "platform/Settings.h"

#include <QSaveFile>
#include <atomic>

namespace core::settings {

namespace setting = platform::setting;
using platform::Settings;

OdbcFields loadStoredFields(const QString &key)
{
    OdbcFields f;
    // A missing or unknown engine name falls back to the embedded engine.
    f.engine = db::engineFromName(Settings::text(setting::Engine).trimmed()).value_or(db::Engine::Sqlite);
    f.server = Settings::text(setting::ServerName);
    // A value that cannot be deciphered, for instance with another key, shows as empty instead of
    // failing the load.
    f.account = cipher::decipher(key, Settings::text(setting::User)).value_or(QString());
    f.password = cipher::decipher(key, Settings::text(setting::Password)).value_or(QString());
    f.database = Settings::text(setting::Database);
    if (f.database.trimmed().isEmpty())
        f.database = f.engine == db::Engine::Postgres ? QStringLiteral("ruvo") : db::ConnectionSettings::defaultSqliteFile();
    return f;
}

std::optional<FieldProblem> checkFields(const OdbcFields &f)
{
    if (f.engine == db::Engine::Sqlite)
        return std::nullopt;
    if (f.server.trimmed().isEmpty())
        return FieldProblem{OdbcField::Server, QStringLiteral("请输入数据库服务器的名称或IP地址！\r如：LUNARO、192.168.0.1")};
    if (f.database.trimmed().isEmpty())
        return FieldProblem{OdbcField::Database, QStringLiteral("请输入数据库名称！\r如：ruvo、tovsa")};
    if (f.account.trimmed().isEmpty())
        return FieldProblem{OdbcField::Account, QStringLiteral("请输入连接数据库服务器的帐号！\r如：postgres")};
    if (f.password.trimmed().isEmpty())
        return FieldProblem{OdbcField::Password, QStringLiteral("请输入连接数据库服务器的帐号的密码！")};
    return std::nullopt;
}

db::ConnectionSettings testSettings(const OdbcFields &f)
{
    // For the embedded engine server, user and password keep their defaults, even if the fields
    // still hold text from the other engine.
    db::ConnectionSettings s;
    s.engine = f.engine;
    s.database = f.database.trimmed();
    if (f.engine == db::Engine::Postgres) {
        s.servername = f.server;
        s.user = f.account;
        s.password = f.password;
    }
    s.connectTimeoutSeconds = 3;
    return s;
}

bool testConnection(const OdbcFields &fields)
{
    static std::atomic<int> serial{0};
    // Each test gets a new connection name, odbc_test_1, odbc_test_2 and so on, so it cannot
    // collide with an earlier test; the counter is atomic so that concurrent tests differ too.
    db::Sqlca probe(QStringLiteral("odbc_test_%1").arg(++serial));
    const bool ok = probe.connect(testSettings(fields));
    probe.disconnect();
    return ok;
}

bool saveFields(const OdbcFields &f, const QString &key, db::Decimal version)
{
    const auto user = cipher::encipher(key, f.account.trimmed());
    const auto password = cipher::encipher(key, f.password);
    // Both values are enciphered before the first write, so a failure here leaves the stored
    // settings as they were.
    if (!user || !password)
        return false;
    bool ok = Settings::setValue(setting::Engine, db::engineName(f.engine));
    // The call stands left of "&& ok" so that it runs even after an earlier write failed; swapped,
    // the first failure would skip the remaining writes.
    ok = Settings::setValue(setting::ServerName, f.server.trimmed()) && ok;
    ok = Settings::setValue(setting::Database, f.database.trimmed()) && ok;
    ok = Settings::setValue(setting::User, *user) && ok;
    ok = Settings::setValue(setting::Password, *password) && ok;
    ok = Settings::setValue(setting::Version, version.toString()) && ok;
    return ok;
}

namespace {

QString escaped(QString value)
{
    // Backslashes go first: a"b becomes a\"b. In the other order the backslash added for the quote
    // would itself be doubled.
    value.replace(u'\\', QStringLiteral("\\\\"));
    value.replace(u'"', QStringLiteral("\\\""));
    return value;
}

// Code page 936 bytes; a character without a GBK form becomes "?".
QByteArray gbk(const QString &text)
{
    // The whole text is tried at once; the loop below runs only when some character has no GBK
    // form.
    if (auto bytes = cipher::toGbk(text))
        return *bytes;
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is converted as one unit, so an unmappable one gives a single "?" and
        // not two.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const auto bytes = cipher::toGbk(text.mid(i, n));
        out += bytes ? *bytes : QByteArray("?");
        i += n - 1;
    }
    return out;
}

} // namespace

QByteArray exportBytes()
{
    const QStringList names{QString::fromLatin1(setting::ServerName), QString::fromLatin1(setting::Database),
                            QString::fromLatin1(setting::User), QString::fromLatin1(setting::Password),
                            QString::fromLatin1(setting::Version)};
    QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\ruvo\\kh]\r\n");
    for (const QString &name : names)
        text += u'"' + name + QStringLiteral("\"=\"") + escaped(Settings::text(name)) + QStringLiteral("\"\r\n");
    return gbk(text);
}

QString exportPath(const QString &chosen)
{
    if (chosen.right(4).toUpper() == QLatin1String(".REG"))
        return chosen;
    return chosen + QStringLiteral(".REG");
}

bool writeExport(const QString &path)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(). A failed
    // write makes commit() return false, which is why the result of write() is not looked at.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The file carries the enciphered account and password.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(exportBytes());
    return file.commit();
}

} // namespace core::settings
