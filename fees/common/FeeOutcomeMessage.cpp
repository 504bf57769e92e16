/*
 * Passes a fee write's outcome and its connection straight on to the core's message for failed
 * writes.
 */
#include "fees/common/FeeOutcomeMessage.h"

#include "core/AppState.h"
#include "platform/MessageService.h"
#include "platform/db/ExamLock.h"

namespace fees {

void showFeeFailure(QWidget *parent, const db::Sqlca &sqlca, const FeeWriteOutcome &outcome)
{
    core::showWriteFailure(parent, sqlca, outcome);
}

} // namespace fees
