#pragma once
// The guards of a save that changes an exam's rows: the exam's lock, taken
// inside the db::Transaction the save has begun, and, under it, whether
// another client has published the exam since the window read it. A guard
// never ends the transaction: a save that is refused returns, and its
// Transaction rolls back as it goes out of scope.
#include "core/base/WriteOutcome.h"
#include "platform/db/ExamLock.h"
#include "platform/db/Transaction.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace db {
class Sqlca;
class Transaction;
}

namespace dw {
class Grid;
}

namespace core {

// What a save is told when the exam was published meanwhile.
inline const QString PublishedMeanwhile =
    QStringLiteral("这项考试的人员调配结果已经公布，本次修改没有保存！请关闭窗口后重新打开。");

enum class SaveGuard { Ok, Busy, Published, Failed };

// A guard taken: how it went and, when Ok, the proof of the exam's lock for
// the parts that write under it.
struct ExamGuarded {
    SaveGuard guard = SaveGuard::Failed;
    std::optional<db::ExamHeld> held;
};

// Takes the exam's lock in the caller's unit: Ok, Busy (another client
// holds it longer than the action's bound allows) or Failed (the unit's
// Sqlca holds the error; also when the unit did not begin).
ExamGuarded lockExamFor(db::Transaction &tx, qint64 ksId);

// Takes the exam's lock as lockExamFor() does and, under it, reads whether
// the exam has staff on duty (published).
ExamGuarded lockUnpublishedExam(db::Transaction &tx, qint64 ksId);

// The outcome of a save a guard stopped: Busy, Refused with
// PublishedMeanwhile, or Failed. Done for Ok.
WriteOutcome guardOutcome(SaveGuard guard);

// Which exam guard a save takes: the lock alone, or the lock and the
// refusal of an exam published meanwhile (lockUnpublishedExam()).
enum class ExamGuard { Locked, Unpublished };

// The save of a grid's changes as one unit: begins the transaction on the
// grid's connection, runs `underLock` in that unit (its locks, then the
// guards read again under them; anything but Done stops the save with that
// outcome), writes the grid's changes and commits. The grid's change marks
// go once the commit has held (Done) and stay after any other outcome, so
// that the save can be tried again; a failed grid write is shown by the grid
// once the unit has ended, before saveGrid() returns (`shown`: Busy for a
// row held too long, else Failed). `written` runs in the same unit after the
// grid's rows are written, before the commit, and sees the rows' marks as
// they were (new rows still new).
WriteOutcome saveGrid(dw::Grid &grid, const std::function<WriteOutcome(db::Transaction &)> &underLock = {},
                      const std::function<WriteOutcome(db::Transaction &)> &written = {});

// What a save reads again under the exam's lock, in its unit.
using ExamReread = std::function<WriteOutcome(db::Transaction &, const db::ExamHeld &)>;

// saveGrid() of a grid of an exam's rows: the exam's guard taken first, then
// `reread` under it.
WriteOutcome saveExamGrid(dw::Grid &grid, qint64 ksId, ExamGuard guard, const ExamReread &reread = {});

// Shows why a save was refused: the busy exam, the publication or the
// database error (sqlca holds it). Nothing for Ok.
void showRefusal(QWidget *parent, const db::Sqlca &sqlca, SaveGuard guard);

} // namespace core
