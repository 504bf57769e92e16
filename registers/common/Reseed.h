#pragma once
// The numbering of an emptied register: with no row left in the table, the
// next row added gets number 1.
#include "platform/db/WriteOutcome.h"

#include <QString>

namespace db {
class Sqlca;
}

namespace registers {

// Counts the rows of `table` and, when none is left, makes its next number 1
// and commits: Done. NothingToDo: the table has rows (it waits for no other
// client's write). Busy or Failed: sqlca holds the error; nothing was changed.
db::WriteOutcome reseedWhenEmpty(db::Sqlca &sqlca, const QString &table);

} // namespace registers
