#pragma once
// The message of a fee write that stored nothing: the refusal, the busy
// sentence or the database error.
#include "fees/common/FeeWrites.h"

class QWidget;

namespace fees {

// Shows why nothing was stored (titled with the system title, stop icon);
// nothing for Done and NothingToDo.
void showFeeFailure(QWidget *parent, const db::Sqlca &sqlca, const FeeWriteOutcome &outcome);

} // namespace fees
