#pragma once
// What a user action that writes tells its window. Every such action is one
// plain function outside the window: it begins its transaction
// (db::Transaction), takes its locks, reads again under them every guard and
// state that allows the write, writes, counts what it wrote against what the
// action asked, commits and returns one of these. The window turns the
// outcome into its message (core::showWriteFailure()) and says success only
// for Done.
#include <QString>

namespace db {

class Sqlca;

enum class WriteResult {
    Done,        // committed; `rows` rows written
    NothingToDo, // nothing was there to write; nothing stored
    Busy,        // another client held a lock or a row too long; nothing stored
    Refused,     // a guard stopped it; `code` says which, `refusal` says why; nothing stored
    Failed,      // a database error (the connection holds it, unless `shown`); nothing stored
};

struct WriteOutcome {
    WriteResult result = WriteResult::Failed;
    QString refusal; // Refused: the sentence the user is shown; Busy: what was busy, when the write knows it
    int code = 0;    // Refused: which guard stopped it (the write function's own codes; 0 when it has one)
    int rows = 0;    // Done: the rows written
    bool shown = false; // the message has been shown already (the grid's own error, a refusal it showed)

    bool done() const { return result == WriteResult::Done; }
    bool refused(int which) const { return result == WriteResult::Refused && code == which; }
};

inline WriteOutcome writeOutcome(WriteResult r, const QString &refusal = {}, bool shown = false)
{
    WriteOutcome o;
    o.result = r;
    o.refusal = refusal;
    o.shown = shown;
    return o;
}

// Committed, `rows` rows written.
inline WriteOutcome doneOutcome(int rows)
{
    WriteOutcome o = writeOutcome(WriteResult::Done);
    o.rows = rows;
    return o;
}

// Refused by the guard `code` with `sentence`; nothing stored.
inline WriteOutcome refusedOutcome(int code, const QString &sentence)
{
    WriteOutcome o = writeOutcome(WriteResult::Refused, sentence);
    o.code = code;
    return o;
}

// The refusal code of a write that stored or moved other than the rows the
// action asked for (a row skipped underneath by a trigger, or deleted by
// another client meanwhile): the whole unit is undone.
inline constexpr int RowsDiffer = -2;

// Refused with RowsDiffer: `asked` rows were to be written, `stored` were.
WriteOutcome rowsDifferOutcome(qint64 asked, qint64 stored);

// Busy when the connection's last failure was a wait that ran out, else
// Failed: the outcome of a statement, lock or commit that failed.
WriteOutcome failureOutcome(const Sqlca &sqlca);
// The same for a failure the grid has shown already (its own error, the
// row named): Busy when it was a row held longer than the bound.
WriteOutcome shownFailureOutcome(const Sqlca &sqlca);

} // namespace db
