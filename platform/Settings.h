#pragma once
// The settings store: organisation "ruvo", application "kh", INI format, with
// the value names servername, database, user, password, bz, engine ...
#include <QString>
#include <QVariant>
#include <memory>

class QSettings;

namespace platform {

class Settings {
public:
    static QVariant value(const QString &name, const QVariant &defaultValue = {});
    static QString text(const QString &name, const QString &defaultValue = {});
    // Writes the value and flushes; false when the store could not be written.
    static bool setValue(const QString &name, const QVariant &value);
    static bool contains(const QString &name);
    // False when the file behind the store exists but could not be read as
    // settings (damaged, or not readable by this user).
    static bool readable();
    static void remove(const QString &name);
    // The file behind the store.
    static QString fileName();

    // Points the store at another file (tests, portable installs); an empty
    // path returns to the user's store.
    static void useFile(const QString &path);

private:
    static QSettings &store();
};

// Names of the built-in secrets and defaults that live in the store.
namespace setting {
inline constexpr const char *Engine = "engine";         // sqlite | postgres
inline constexpr const char *ServerName = "servername"; // host, host:port or host,port
inline constexpr const char *Database = "database";     // PostgreSQL database, or the SQLite file
inline constexpr const char *User = "user";             // enciphered
inline constexpr const char *Password = "password";     // enciphered
inline constexpr const char *Version = "bz";            // running version
inline constexpr const char *CipherKey = "sys_mm";      // key text of the settings cipher
inline constexpr const char *DefaultPassword = "default_password"; // password of new and reset accounts
// "1": the PostgreSQL server is reached directly, never through a pooler
// (statements are then kept prepared on the session); anything else: not.
inline constexpr const char *DirectServer = "direct_server";
} // namespace setting

} // namespace platform
