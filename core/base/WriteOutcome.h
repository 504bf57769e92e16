#pragma once
// How a window shows the outcome of a write (db::WriteOutcome): the refusal,
// the busy sentence or the database error.
#include "platform/db/WriteOutcome.h"

class QWidget;

namespace core {

// The write outcome is the database layer's; these names stay for the code
// of the subsystems.
using db::WriteResult;
using db::WriteOutcome;
using db::writeOutcome;
using db::doneOutcome;
using db::refusedOutcome;
using db::failureOutcome;

// Shows the connection's last failure: the busy sentence when it was a wait
// that ran out, else the database error.
void showDbFailure(QWidget *parent, const db::Sqlca &sqlca);

// Shows why nothing was stored (titled with the system title, stop icon):
// the refusal, the busy sentence (a Busy outcome's own sentence when it has
// one) or the database error; nothing for Done, NothingToDo or an outcome
// already shown.
void showWriteFailure(QWidget *parent, const db::Sqlca &sqlca, const WriteOutcome &outcome);

} // namespace core
