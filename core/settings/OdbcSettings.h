#pragma once
// The connection settings of the settings window: reading them for display,
// the field checks, the connection test on a connection of its own, saving,
// and the registration-file export of the stored values.
#include "platform/db/Decimal.h"
#include "platform/db/Engine.h"
#include "platform/db/Sqlca.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace core::settings {

struct OdbcFields {
    db::Engine engine = db::Engine::Sqlite;
    QString server;   // sle_2
    QString database; // sle_1: the server's database, or the embedded database file
    QString account;  // sle_4
    QString password; // sle_5
};

// The stored settings as the window shows them: account and password
// deciphered with `key`; a blank database shows "ruvo" (server engine) or the
// default file (embedded engine). Nothing is written.
OdbcFields loadStoredFields(const QString &key);

enum class OdbcField { Server, Database, Account, Password };

struct FieldProblem {
    OdbcField field;
    QString message;
};

// The first field that is empty or blank, in the order server, database,
// account, password, with its message. The embedded engine needs none of them.
std::optional<FieldProblem> checkFields(const OdbcFields &fields);

// The settings a test connects with: server, account and password as typed,
// the database trimmed.
db::ConnectionSettings testSettings(const OdbcFields &fields);

// Tries the settings on a connection of its own, which is closed again; the
// application's connection is not touched.
bool testConnection(const OdbcFields &fields);

// Writes engine, servername, database, user, password and bz (server,
// database and account trimmed, the password as typed; account and password
// enciphered with `key`). False when they could not all be written.
bool saveFields(const OdbcFields &fields, const QString &key, db::Decimal version);

// The export file: eight lines, CR LF, code page 936, of the stored values.
QByteArray exportBytes();
// The file name the export writes: ".REG" appended unless the name ends in
// ".reg" in any case.
QString exportPath(const QString &chosen);
// Writes exportBytes() to `path`; false when the file cannot be written.
bool writeExport(const QString &path);

} // namespace core::settings
