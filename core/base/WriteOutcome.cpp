/*
 * Chooses the message for a write that stored nothing and shows it once. The busy and database
 * texts are read from the connection, so call these before another statement replaces its error.
 */
#include "core/base/WriteOutcome.h"

#include "core/AppState.h"
#include "platform/MessageService.h"
#include "platform/db/Bulk.h"
#include "platform/db/ExamLock.h"
#include "platform/db/Sqlca.h"

namespace core {

void showDbFailure(QWidget *parent, const db::Sqlca &sqlca)
{
    // Derives an outcome from the connection's last error, so a wait that ran out gets the busy
    // sentence here too.
    showWriteFailure(parent, sqlca, failureOutcome(sqlca));
}

void showWriteFailure(QWidget *parent, const db::Sqlca &sqlca, const WriteOutcome &outcome)
{
    // Set when the user has already been told, as when saveGrid() leaves a failed write to the
    // grid's own message; a second box would repeat it.
    if (outcome.shown)
        return;
    const auto stop = [&](const QString &text) {
        platform::messageBox(app().sys_ts, text, platform::Icon::StopSign, platform::Buttons::Ok, 1, parent);
    };
    switch (outcome.result) {
    case WriteResult::Done:
    case WriteResult::NothingToDo:
        return;
    case WriteResult::Refused:
        stop(outcome.refusal);
        return;
    case WriteResult::Busy:
        // (A write that knows what it waited for names it.)
        stop(outcome.refusal.isEmpty() ? db::busyText(sqlca) : outcome.refusal);
        return;
    case WriteResult::Failed:
        // A row another user changed meanwhile, in the system's words.
        if (db::Bulk::changedMeanwhile(sqlca))
            stop(sqlca.sqlerrtext);
        else
            sqlca.showError(parent);
        return;
    }
}

} // namespace core
