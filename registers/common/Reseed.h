#pragma once
// The numbering of an emptied register: with no row left in the table, the
// next row added gets number 1.
#include <QString>

namespace db {
class Sqlca;
}

namespace registers {

enum class ReseedOutcome { NotEmpty, Reseeded, Failed };

// Counts the rows of `table` and, when none is left, makes its next number 1
// and commits. A table with rows waits for no other client's write. Failed:
// sqlca holds the error; nothing was changed.
ReseedOutcome reseedWhenEmpty(db::Sqlca &sqlca, const QString &table);

} // namespace registers
