#include "fees/common/FeeOutcomeMessage.h"

#include "core/AppState.h"
#include "platform/MessageService.h"
#include "platform/db/ExamLock.h"

namespace fees {

void showFeeFailure(QWidget *parent, const db::Sqlca &sqlca, const FeeWriteOutcome &outcome)
{
    const auto stop = [&](const QString &text) {
        platform::messageBox(core::app().sys_ts, text, platform::Icon::StopSign, platform::Buttons::Ok, 1, parent);
    };
    switch (outcome.result) {
    case FeeWriteResult::Done:
    case FeeWriteResult::NothingToDo:
        return;
    case FeeWriteResult::Refused:
        stop(outcome.refusal);
        return;
    case FeeWriteResult::Busy:
        stop(db::busyText(sqlca));
        return;
    case FeeWriteResult::Failed:
        if (!outcome.shown)
            sqlca.showError(parent);
        return;
    }
}

} // namespace fees
