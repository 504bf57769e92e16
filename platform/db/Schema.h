#pragma once
// Setting up a database: the tables, keys, identity columns, defaults, views
// and fixed rows of the system, from the set-up script of each engine
// (db/schema/*.sql, built into the program).
#include "platform/db/Sqlca.h"
#include "platform/db/WriteOutcome.h"

#include <QStringList>

namespace db {

// Version of the set-up scripts; the table t_schema_version holds the one a
// database was set up with.
inline constexpr int SchemaVersion = 1;

// The statements of the engine's set-up script, in order.
QStringList schemaStatements(Engine engine);

// True when the connected database holds the system's tables.
bool schemaPresent(Sqlca &sqlca);

// The refusal of a set-up: the database holds the system's tables already.
inline constexpr int SchemaPresent = 1;
inline const QString SchemaPresentText = QStringLiteral("数据库中已有本系统的数据表，未作任何改动。");
// Sets up an empty database in one transaction: Done; Refused (SchemaPresent)
// for a database that already holds the tables, which is left alone; Busy or
// Failed with nothing left behind and sqlca holding the error.
WriteOutcome setupSchema(Sqlca &sqlca);

// Connects; a new or empty embedded (SQLite) database is set up on the way.
// A server database is never set up here (see setupSchema).
bool openDatabase(Sqlca &sqlca, const ConnectionSettings &settings);

} // namespace db
