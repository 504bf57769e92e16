#pragma once
// What every list of the system shares: the tip of the column headings and
// the row colours (current row, odd and even rows).
#include "platform/grid/GridDef.h"

#include <QString>

namespace core {

inline const QString SortTip = QStringLiteral("单击标题栏可以对列表进行排序");

// Gives every column heading the sort tip and sets the grid's text and
// background colour expressions to the row colours. Call it after the columns
// are declared.
void standardLook(dw::GridDef &def);

// The widest text a name column of `n` characters shows, for holds(): `n`
// full-width characters.
inline QString fullWidth(int n)
{
    return QString(n, QChar(0x4E2D));
}

} // namespace core
