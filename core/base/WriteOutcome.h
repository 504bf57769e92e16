#pragma once
// What a user action that writes tells its window. Every such action is one
// plain function outside the window: it begins its transaction
// (db::Transaction), takes its locks, reads again under them every guard and
// state that allows the write, writes, counts what it wrote, commits and
// returns one of these. The window turns the outcome into its message through
// showWriteFailure(), and says success only for Done.
#include <QString>

class QWidget;

namespace db {
class Sqlca;
}

namespace core {

enum class WriteResult {
    Done,        // committed; `rows` rows written
    NothingToDo, // nothing was there to write; nothing stored
    Busy,        // another client held a lock or a row too long; nothing stored
    Refused,     // a guard stopped it; `refusal` says why; nothing stored
    Failed,      // a database error (the connection holds it, unless `shown`); nothing stored
};

struct WriteOutcome {
    WriteResult result = WriteResult::Failed;
    QString refusal;
    int rows = 0;
    bool shown = false; // the message has been shown already (the grid's own error, a refusal it showed)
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

// Busy when the connection's last failure was a wait that ran out, else
// Failed: the outcome of a statement, lock or commit that failed.
WriteOutcome failureOutcome(const db::Sqlca &sqlca);

// Shows the connection's last failure: the busy sentence when it was a wait
// that ran out, else the database error.
void showDbFailure(QWidget *parent, const db::Sqlca &sqlca);

// Shows why nothing was stored (titled with the system title, stop icon):
// the refusal, the busy sentence or the database error; nothing for Done,
// NothingToDo or an outcome already shown.
void showWriteFailure(QWidget *parent, const db::Sqlca &sqlca, const WriteOutcome &outcome);

} // namespace core
