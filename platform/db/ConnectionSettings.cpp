// The connection's settings: from the settings store (user and password deciphered) or a server text.
#include "platform/db/Sqlca.h"

#include "cipher/Cipher.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

namespace db {

QString ConnectionSettings::defaultSqliteFile()
{
    return platform::dataDir() + QStringLiteral("/ruvo.db");
}

ConnectionSettings ConnectionSettings::fromStore()
{
    using platform::Settings;
    namespace setting = platform::setting;
    ConnectionSettings s;
    // An unknown engine name gives nullopt and falls back to SQLite here, as an empty one already
    // does inside engineFromName().
    s.engine = engineFromName(Settings::text(setting::Engine)).value_or(Engine::Sqlite);
    s.servername = Settings::text(setting::ServerName).trimmed();
    s.database = Settings::text(setting::Database).trimmed();
    const QString key = Settings::text(setting::CipherKey, cipher::builtinKey());
    // A user or password that cannot be deciphered becomes a null string, so loading the settings
    // still succeeds.
    s.user = cipher::decipher(key, Settings::text(setting::User)).value_or(QString());
    s.password = cipher::decipher(key, Settings::text(setting::Password)).value_or(QString());
    s.idleTransactionTimeoutMs = idleTransactionTimeoutFromStore();
    return s;
}

std::optional<ConnectionSettings> ConnectionSettings::fromServerText(const QString &text)
{
    // Blank text gives nullopt; any other text yields settings, with defaults for a host or port
    // it leaves out.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    ConnectionSettings s;
    s.engine = Engine::Postgres;
    QString host = QStringLiteral("127.0.0.1"), port = QStringLiteral("5432");
    // Splitting at each space means no value can contain one. Unknown keys are skipped, and the
    // last of a repeated key wins.
    for (const QString &part : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString key = part.section(u'=', 0, 0);
        // Takes everything after the first '=', so "password=a=b" gives "a=b".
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
    // Host and port travel as one text: "host=db1 dbname=x" gives "db1:5432".
    s.servername = host + u':' + port;
    return s;
}

} // namespace db
