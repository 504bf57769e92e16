#pragma once
// The shape of the system's database: its tables and views, each with its
// columns, as the set-up script builds them. A restore compares a backup's
// shape with it before anything is replaced, so that a backup of another
// program, or one with a table missing, renamed or altered, changes nothing.
#include <QMap>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace maintenance {

struct SchemaObject {
    QString kind;        // "table" or "view"
    QStringList columns; // in order; for SQLite tables "name type"
    bool operator==(const SchemaObject &) const = default;
};
using SchemaShape = QMap<QString, SchemaObject>;

// The system's shape on the embedded database (columns with their declared
// types); empty when the set-up script cannot be run.
const SchemaShape &systemShape();
// The same with column names alone (a server dump spells types its own way).
SchemaShape namesOnly(const SchemaShape &shape);

// The shape of an open SQLite database (its own sqlite_* objects left out).
bool sqliteShape(sqlite3 *db, SchemaShape *shape);

// The tables of a PostgreSQL dump's schema text (pg_restore --schema-only),
// with their column names, and its views.
SchemaShape postgresDumpShape(const QString &schemaSql);

// What keeps `found` from being the system's shape ("缺少：…；不属于本系统：…；
// 结构不同：…"); empty when it is the system's.
QString shapeDifference(const SchemaShape &expected, const SchemaShape &found);

} // namespace maintenance
