#pragma once
// A register grid's save as one unit of work: the write transaction begun,
// the checks that read under their locks run inside it, the grid's changes
// written and committed; and the answer of those checks: go on, or stop
// with a refusal or a failed statement (a database error or a busy exam).
#include "core/base/WriteOutcome.h"
#include "platform/db/Transaction.h"

#include <QString>
#include <functional>

namespace db {
class Sqlca;
class Transaction;
}

namespace dw {
class Grid;
}

namespace core {
class w_base;
}

namespace registers {

struct SaveCheck {
    enum Kind { Go, Refused, Failed };
    Kind kind = Go;
    QString text; // the refusal

    static SaveCheck go() { return {}; }
    static SaveCheck refused(const QString &text) { return {Refused, text}; }
    // A failed statement or lock (the connection holds it).
    static SaveCheck failed() { return {Failed, {}}; }
};

// First the grid's rules over the rows it would write (Grid::ruleProblem()):
// a row that breaks one is refused with its sentence, naming the row. Then
// begins the write transaction, runs `check` in that unit (its locks, then
// the guards read again under them), writes the grid's changes, and commits; the
// change marks go once the commit held. Nothing is stored unless Done.
// `written` runs in the same unit after the grid's rows are written, before
// the commit.
core::WriteOutcome saveCheckedGrid(dw::Grid &grid, const std::function<SaveCheck(db::Transaction &)> &check,
                                   const std::function<core::WriteOutcome(db::Transaction &)> &written = {});

// Closes the window, without the unsaved-changes question, once the handler
// that met a database error (or a refused operator) has returned.
void closeAfterError(core::w_base *window);

} // namespace registers
