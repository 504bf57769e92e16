#pragma once
// The sort dialog's result: one or two keys, each a column name followed by
// " a" (ascending) or " d" (descending), joined by ",".
#include <QList>
#include <QString>

namespace core::dialogs {

struct SortColumn {
    QString name;   // column name of the grid
    QString header; // its heading, as offered in the key lists
};

struct SortKey {
    int column = -1; // index into the offered columns; -1: none chosen
    bool ascending = true;
};

// Empty when no first key is chosen. The second key is left out when it is
// not chosen or is the first key's column.
QString sortExpression(const QList<SortColumn> &columns, SortKey first, SortKey second);

} // namespace core::dialogs
