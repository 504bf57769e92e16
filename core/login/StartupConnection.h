#pragma once
// The start-up connection of the login window: the stored connection
// settings, the connection of sqlca, and the exam authority's own record.
#include "core/AppState.h"
#include "platform/db/Sqlca.h"

namespace core::login {

struct StartupSettings {
    db::ConnectionSettings connection;
    QString serverText; // shown in the frame's status bar: servername as stored, or the embedded database's file name
    bool configured = false; // false: a server engine without a server name
    // Why the stored settings cannot be used (a damaged file, an unknown
    // engine, an account that cannot be deciphered): no database is
    // connected until they are set again. Empty when they can.
    QString problem;
};

// Reads the settings store (see StartupSettings::problem). A server engine with a blank database name gets
// "ruvo", written back to the store; the embedded engine keeps a blank name
// (its default file). The account and password are deciphered with sys_mm.
StartupSettings readStartupSettings(const AppState &state = app());

// The database in use as the frame's status bar names it: the embedded
// database's file, or the server and the database on it; empty when no server
// is configured.
QString databaseInUse(const StartupSettings &settings);

// Connects sqlca afresh (ending any previous connection); a new or empty
// embedded database is set up on the way. False when not connected.
bool connectDatabase(db::Sqlca &sqlca, const db::ConnectionSettings &settings);

// Reads the authority record into my_xskqdm/my_xskqmc; an empty t_xskq gets
// the default record, committed. Errors are not reported.
void loadAuthorityRecord(db::Sqlca &sqlca, AppState &state = app());

// The default record of t_xskq.
inline constexpr const char16_t *DefaultAuthorityCode = u"000000";
inline constexpr const char16_t *DefaultAuthorityName = u"我的单位名称";

// The notice of the login window while connecting, and the two-line one
// shown when there is no connection.
QString connectingText();
QString notConnectedText();
// The notice when the last connect of `sqlca` failed: what the server or the
// network said (the server full, the account refused, no such database, no
// answer), in a sentence saying what to do; else notConnectedText().
QString notConnectedText(const db::Sqlca &sqlca);

} // namespace core::login
