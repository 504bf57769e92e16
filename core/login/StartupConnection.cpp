#include "core/login/StartupConnection.h"

#include "cipher/Cipher.h"
#include "core/login/FirstRow.h"
#include "platform/db/Schema.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFileInfo>

namespace core::login {

namespace setting = platform::setting;
using platform::Settings;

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

StartupSettings readStartupSettings(const AppState &state)
{
    StartupSettings s;
    auto &c = s.connection;
    const QString redo = QStringLiteral("请按“数据库配置”重新设置数据库连接。");
    if (!Settings::readable()) {
        s.problem = QStringLiteral("设置文件“%1”已损坏，无法读取，\n").arg(QDir::toNativeSeparators(Settings::fileName())) + redo;
        return s;
    }
    const QString engine = Settings::text(setting::Engine).trimmed();
    const auto known = db::engineFromName(engine);
    if (!engine.isEmpty() && !known) {
        s.problem = QStringLiteral("设置文件中的数据库类型“%1”无法识别，\n").arg(engine) + redo;
        return s;
    }
    c.engine = known.value_or(db::Engine::Sqlite);
    s.serverText = Settings::text(setting::ServerName);
    const QString user = Settings::text(setting::User);
    const QString password = Settings::text(setting::Password);
    QString database = Settings::text(setting::Database);
    if (database.trimmed().isEmpty() && c.engine == db::Engine::Postgres) {
        database = QStringLiteral("ruvo");
        Settings::setValue(setting::Database, database);
    }
    c.servername = s.serverText;
    c.database = database.trimmed();
    if (c.engine == db::Engine::Sqlite) // the status bar names the database file
        s.serverText = QFileInfo(c.database.isEmpty() ? db::ConnectionSettings::defaultSqliteFile() : c.database).fileName();
    const auto account = decipheredSetting(state.sys_mm, user);
    const auto secret = decipheredSetting(state.sys_mm, password);
    if ((!user.isEmpty() && !account) || (!password.isEmpty() && !secret))
        s.problem = QStringLiteral("设置文件中的数据库帐号或密码无法解密（文件已损坏或密钥已更改），\n") + redo;
    c.user = account.value_or(QString());
    c.password = secret.value_or(QString());
    c.connectTimeoutSeconds = 3;
    s.configured = c.engine == db::Engine::Sqlite || !s.serverText.trimmed().isEmpty();
    return s;
}

QString databaseInUse(const StartupSettings &settings)
{
    const auto &c = settings.connection;
    if (c.engine == db::Engine::Sqlite)
        return QDir::toNativeSeparators(c.database.isEmpty() ? db::ConnectionSettings::defaultSqliteFile() : c.database);
    if (settings.serverText.trimmed().isEmpty())
        return {};
    return settings.serverText.trimmed() + u'/' + c.database;
}

bool connectDatabase(db::Sqlca &sqlca, const db::ConnectionSettings &settings)
{
    sqlca.disconnect();
    return db::openDatabase(sqlca, settings);
}

void loadAuthorityRecord(db::Sqlca &sqlca, AppState &state)
{
    const auto record = [&sqlca] {
        return firstRow(sqlca, QStringLiteral("SELECT xskqdm, kqmc FROM t_xskq ORDER BY xskqdm") + sqlca.dialect().limit(1));
    };
    const auto take = [&state](const QVariantList &row) {
        state.my_xskqdm = row.at(0).toString();
        state.my_xskqmc = row.at(1).toString();
    };
    {
        db::Transaction read(sqlca, db::Transaction::Mode::Read);
        const auto row = record();
        if (sqlca.sqlcode < 0)
            return;
        if (row) {
            take(*row);
            return;
        }
    }
    // The default record, once the table is read again inside the write: of
    // two clients starting on an empty table one stores it, the other reads it.
    const QString code = QString::fromUtf16(DefaultAuthorityCode);
    const QString name = QString::fromUtf16(DefaultAuthorityName);
    state.my_xskqdm = code;
    db::Transaction tx(sqlca);
    if (!tx.ok())
        return;
    if (const auto row = record(); row) {
        take(*row);
        return;
    }
    if (sqlca.sqlcode >= 0 &&
        sqlca.run(QStringLiteral("INSERT INTO t_xskq (xskqdm, kqmc, kq_lxdh) VALUES (?, ?, ?)"),
                  {code, name, QStringLiteral("")}) &&
        tx.commit())
        state.my_xskqmc = name;
}

QString notConnectedText()
{
    return QStringLiteral("无法连接数据库服务器，\n请先进行数据库配置！");
}

QString connectingText()
{
    return QStringLiteral("正在连接数据库，请稍等......");
}

} // namespace core::login
