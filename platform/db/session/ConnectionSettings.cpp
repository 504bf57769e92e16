// The connection's settings: from the settings store (user and password deciphered) or a server text.
#include "platform/db/Sqlca.h"

#include "cipher/Cipher.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QDir>

namespace db {

QString ConnectionSettings::defaultSqliteFile()
{
    return platform::dataDir() + QStringLiteral("/ruvo.db");
}

QString ConnectionSettings::sqliteFile(const QString &database)
{
    if (database.isEmpty())
        return defaultSqliteFile();
    // A file named without a folder lies in the data folder, never in the
    // folder the program happened to start in.
    if (database.startsWith(u':') || QDir::isAbsolutePath(database))
        return database;
    return QDir(platform::dataDir()).filePath(database);
}

namespace {

// A setting the cipher wrote: hexadecimal digits in pairs that decipher to a
// text without control or replacement characters; nullopt for anything else.
std::optional<QString> decipheredSetting(const QString &key, const QString &hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    for (QChar c : hex) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f')))
            return std::nullopt;
    }
    auto plain = cipher::decipher(key, hex);
    if (!plain)
        return std::nullopt;
    for (QChar c : *plain)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar::ReplacementCharacter)
            return std::nullopt;
    return plain;
}

} // namespace

StoredConnection ConnectionSettings::fromStore()
{
    return fromStore(platform::Settings::text(platform::setting::CipherKey, cipher::builtinKey()));
}

StoredConnection ConnectionSettings::fromStore(const QString &key)
{
    using platform::Settings;
    namespace setting = platform::setting;
    StoredConnection stored;
    ConnectionSettings &s = stored.connection;
    const QString redo = QStringLiteral("请按“数据库配置”重新设置数据库连接。");
    if (!Settings::readable()) {
        stored.problem = QStringLiteral("设置文件“%1”已损坏，无法读取，\n").arg(QDir::toNativeSeparators(Settings::fileName())) + redo;
        return stored;
    }
    const QString engine = Settings::text(setting::Engine).trimmed();
    const auto known = engineFromName(engine);
    if (!engine.isEmpty() && !known) {
        stored.problem = QStringLiteral("设置文件中的数据库类型“%1”无法识别，\n").arg(engine) + redo;
        return stored;
    }
    s.engine = known.value_or(Engine::Sqlite);
    s.servername = Settings::text(setting::ServerName).trimmed();
    s.database = Settings::text(setting::Database).trimmed();
    const QString user = Settings::text(setting::User);
    const QString password = Settings::text(setting::Password);
    // A server or an account belongs to a server engine: without the engine
    // the file is incomplete, and taking it for the embedded database would
    // open a database of the same name nobody meant.
    if (engine.isEmpty() && (!s.servername.isEmpty() || !user.isEmpty() || !password.isEmpty()))
        stored.problem = QStringLiteral("设置文件中有数据库服务器或帐号，却没有数据库类型，\n") + redo;
    if (s.engine == Engine::Sqlite && !s.database.isEmpty())
        s.database = sqliteFile(s.database);
    const auto account = decipheredSetting(key, user);
    const auto secret = decipheredSetting(key, password);
    if (stored.problem.isEmpty() && ((!user.isEmpty() && !account) || (!password.isEmpty() && !secret)))
        stored.problem = QStringLiteral("设置文件中的数据库帐号或密码无法解密（文件已损坏或密钥已更改），\n") + redo;
    s.user = account.value_or(QString());
    s.password = secret.value_or(QString());
    s.idleTransactionTimeoutMs = idleTransactionTimeoutFromStore();
    s.directServer = Settings::text(setting::DirectServer).trimmed() == QLatin1String("1");
    return stored;
}

std::optional<ConnectionSettings> ConnectionSettings::fromServerText(const QString &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    ConnectionSettings s;
    s.engine = Engine::Postgres;
    QString host = QStringLiteral("127.0.0.1"), port = QStringLiteral("5432");
    for (const QString &part : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString key = part.section(u'=', 0, 0);
        const QString value = part.section(u'=', 1);
        if (key == QLatin1String("host"))
            host = value;
        else if (key == QLatin1String("port"))
            port = value;
        else if (key == QLatin1String("user"))
            s.user = value;
        else if (key == QLatin1String("password"))
            s.password = value;
        else if (key == QLatin1String("dbname"))
            s.database = value;
    }
    s.servername = host + u':' + port;
    return s;
}

} // namespace db
