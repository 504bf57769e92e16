#pragma once
// The row a window showed, as the write that acts on it knows it: the table,
// its key and the columns that tell one row from another under the same key
// (a name, an ID number). Keys are handed out again: the staff are numbered
// from 1 anew once the register was emptied, a code is deleted and typed
// again for something else. A write whose target the user picked takes one
// of these and holds the row under its unit (holdShownRow()) before it
// writes; when the row is gone, or differs in one of the columns shown, it
// writes nothing and says so.
#include <QList>
#include <QString>
#include <QVariant>

namespace db {
class Sqlca;
}

namespace core {

struct ShownRow {
    // Table and column names come from the caller's own code, never from
    // what a user typed or a file held.
    QString table;
    QString keyColumn;
    QVariant key;
    struct Column {
        QString name;
        QString shown; // the text the window showed (blanks at the ends do not count)
    };
    QList<Column> columns;
};

enum class RowHold {
    Same,    // held until the unit ends; as shown
    Changed, // there, but another client changed a column shown
    Gone,    // no row has the key
    Failed,  // the statement failed or waited too long (sqlca holds it)
};

// Holds the row (an update that changes nothing: a change or delete by
// another client waits for the unit, or came first and is seen) and compares
// the columns shown. The caller has begun the unit.
RowHold holdShownRow(db::Sqlca &sqlca, const ShownRow &row);

} // namespace core
