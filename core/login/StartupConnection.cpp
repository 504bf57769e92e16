/*
 * Takes the client from its stored settings to an open database and the authority's own record.
 * readStartupSettings() yields the settings, which databaseInUse() puts into words and
 * connectDatabase() uses; loadAuthorityRecord() needs that connection and fills the AppState. When
 * the connect fails, notConnectedText() turns the error left in sqlca into a notice.
 */
#include "core/login/StartupConnection.h"

#include "core/login/FirstRow.h"
#include "platform/db/Schema.h"
#include "platform/Settings.h"
#include "platform/db/Transaction.h"

#include <QDir>
#include <QFileInfo>


namespace core::login {

namespace setting = platform::setting;
using platform::Settings;

StartupSettings readStartupSettings(const AppState &state)
{
    StartupSettings s;
    const db::StoredConnection stored = db::ConnectionSettings::fromStore(state.sys_mm);
    s.problem = stored.problem;
    auto &c = s.connection;
    c = stored.connection;
    // `configured` is still false on this return, so a caller has to look at `problem` first to
    // give the real reason.
    if (!Settings::readable()) // a damaged file: nothing more is read from it, nothing written to it
        return s;
    s.serverText = Settings::text(setting::ServerName);
    if (c.database.isEmpty() && c.engine == db::Engine::Postgres) {
        c.database = QStringLiteral("ruvo");
        Settings::setValue(setting::Database, c.database);
    }
    // Replaces the server name read above, which means nothing for the embedded engine.
    if (c.engine == db::Engine::Sqlite) // the status bar names the database file
        s.serverText = QFileInfo(c.database.isEmpty() ? db::ConnectionSettings::defaultSqliteFile() : c.database).fileName();
    // Overrides whatever the store gave, so the login window waits only briefly for a server that
    // does not answer.
    c.connectTimeoutSeconds = 3;
    // The embedded engine needs no server name; a server name of blanks counts as none.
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
    // The server " db1 " with the database "ruvo" gives "db1/ruvo".
    return settings.serverText.trimmed() + u'/' + c.database;
}

bool connectDatabase(db::Sqlca &sqlca, const db::ConnectionSettings &settings)
{
    sqlca.disconnect();
    return db::openDatabase(sqlca, settings);
}

// Tries a plain read first and opens a write transaction only when the table is empty. The state
// is left as it was when that first read fails.
void loadAuthorityRecord(db::Sqlca &sqlca, AppState &state)
{
    const auto record = [&sqlca] {
        return firstRow(sqlca, QStringLiteral("SELECT xskqdm, kqmc FROM t_xskq ORDER BY xskqdm") + sqlca.sql().limit(1));
    };
    const auto take = [&state](const QVariantList &row) {
        state.my_xskqdm = row.at(0).toString();
        state.my_xskqmc = row.at(1).toString();
    };
    {
        // The block ends the read transaction before the write transaction below begins on the
        // same connection.
        db::Transaction read(sqlca, db::Transaction::Mode::Read);
        const auto row = record();
        // record() gives nullopt for an error as well as for an empty table; only the empty table
        // may lead on to the insert.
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
    // Set before the write, so the state has a code even when the default record cannot be stored.
    // The name follows only after the commit.
    state.my_xskqdm = code;
    db::Transaction tx(sqlca);
    if (!tx.ok())
        return;
    if (const auto row = record(); row) {
        take(*row);
        return;
    }
    // The second read may have failed rather than found nothing, so its status is tested before
    // inserting.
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

QString notConnectedText(const db::Sqlca &sqlca)
{
    using Failure = db::ConnectFailure;
    // Judged from the error text of the last operation, so it has to be asked before sqlca is used
    // again.
    const Failure failure = db::connectFailure(sqlca.engine(), sqlca.sqlerrtext);
    switch (failure) {
    case Failure::ServerFull:
        return QStringLiteral("数据库服务器的连接已满，请稍后再试！\n如果经常出现，请数据库管理员增加服务器的连接数。");
    case Failure::AccountRefused:
        return QStringLiteral("数据库服务器拒绝了数据库帐号或密码，\n请按“数据库配置”检查帐号和密码！");
    case Failure::NoDatabase:
        return QStringLiteral("数据库服务器上没有所设置的数据库，\n请按“数据库配置”检查数据库名称！");
    case Failure::NotAllowed:
        return QStringLiteral("数据库服务器不允许本机或这个帐号连接，\n请数据库管理员开放访问！");
    case Failure::ServerStarting:
        return QStringLiteral("数据库服务器正在启动或关闭，\n请稍后再试！");
    case Failure::NoAnswer:
        return QStringLiteral("数据库服务器没有响应（服务器未启动、地址或端口不对，或网络不通），\n"
                              "请检查网络，或按“数据库配置”检查服务器地址！");
    case Failure::Other:
        break;
    }
    return notConnectedText();
}

QString connectingText()
{
    return QStringLiteral("正在连接数据库，请稍等......");
}

} // namespace core::login
