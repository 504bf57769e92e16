#pragma once
// The definitions of the system's database as the set-up script makes them.
// A restore compares a backup's definitions with them before anything is
// replaced, so that a backup of another program, one with an object missing,
// or one that carries an altered or added table, index, view or trigger
// changes nothing. The backup's rows are the user's; its definitions must be
// the system's.
#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

struct sqlite3;

namespace maintenance {

// The system's tables and views by name ("table" or "view").
struct SchemaObject {
    QString kind;
    bool operator==(const SchemaObject &) const = default;
};
using SchemaShape = QMap<QString, SchemaObject>;
const SchemaShape &systemShape();
// The system's tables in the order the set-up script creates them (a table
// before those whose keys refer to it).
const QStringList &systemTables();
// The stored columns of each of the system's tables (its generated columns
// left out), in the order of its definition: what a copy of its rows names.
const QMap<QString, QStringList> &systemColumns();

// One object of an SQLite database as sqlite_master holds it (its SQL with
// comments left out and white space made single), or one of the database's
// settings that the copy carries over (type "pragma").
struct SqliteObject {
    QString type, name, table, sql;
    bool operator==(const SqliteObject &) const = default;
};
using SqliteDefinitions = std::vector<SqliteObject>; // by type, then name

// The definitions of the database `schema` ("main" or an attached one) open
// on `db` (the planner's statistics tables left out); false when they cannot
// be read.
bool sqliteDefinitions(sqlite3 *db, SqliteDefinitions *out, const char *schema = "main");
// What the set-up script makes on a fresh embedded database; empty when the
// script cannot be run. Built once per run from the script built into the
// program.
const SqliteDefinitions &systemDefinitions();

// The first object of `found` that is not the system's or differs from it,
// then the first of the system's that is missing; empty when they agree.
QString definitionDifference(const SqliteDefinitions &expected, const SqliteDefinitions &found);

// SQL with comments left out and every run of white space (as SQLite reads
// it) outside quotes made one blank.
QString normalizedSql(const QString &sql);

} // namespace maintenance
