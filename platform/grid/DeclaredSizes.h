#pragma once
// The sizes a table's columns are declared with, as both engines' schemas
// give them: the length of a text column, the precision and places of an
// exact decimal, the range of a whole-number column. PostgreSQL refuses a
// value beyond them; SQLite stores it: whoever writes checks first.
#include "platform/db/SqlText.h"

#include <QHash>
#include <QString>

namespace db {
class Sqlca;
}

namespace dw {

// The size of one column (db::SqlText::declaredSize()).
using DeclaredSize = db::ColumnSize;

// The columns of `table` by lower-case name; empty when the table is not
// found or the schema cannot be read.
QHash<QString, DeclaredSize> declaredSizes(db::Sqlca &sqlca, const QString &table);

} // namespace dw
