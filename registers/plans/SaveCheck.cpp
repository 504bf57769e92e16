/*
 * Turns the result of a save check into a message and a stop or go code. Each stopping case rolls
 * back before its message, so no lock is held while the dialog waits for the user.
 */
#include "registers/plans/SaveCheck.h"

#include "core/AppState.h"
#include "core/base/Sheet.h"
#include "core/base/w_base.h"
#include "platform/MessageService.h"
#include "platform/db/ExamLock.h"
#include "platform/db/Sqlca.h"

#include <QTimer>

namespace registers {

SaveCheck SaveCheck::failed(const db::Sqlca &sqlca)
{
    return {db::isExamBusy(sqlca) ? Busy : DbError, {}};
}

int answerSaveCheck(const SaveCheck &check, db::Sqlca &sqlca, QWidget *parent)
{
    switch (check.kind) {
    case SaveCheck::Go:
        return 0;
    case SaveCheck::Refused:
        sqlca.rollback();
        platform::messageBox(core::app().sys_ts, check.text, platform::Icon::StopSign, platform::Buttons::Ok, 1, parent);
        return 1;
    case SaveCheck::Busy:
        sqlca.rollback();
        platform::messageBox(core::app().sys_ts, db::busyText(sqlca), platform::Icon::Exclamation, platform::Buttons::Ok, 1,
                             parent);
        return 1;
    case SaveCheck::DbError:
        sqlca.rollback();
        sqlca.showError(parent);
        return 1;
    }
    // A kind outside the enum stops the save too.
    return 1;
}

void closeAfterError(core::w_base *window)
{
    // The window is the timer's context, so the call is dropped if the window is destroyed first.
    // Clearing x_g keeps the unsaved-changes question away.
    QTimer::singleShot(0, window, [window] {
        window->set_x_g(0);
        core::closeWindow(window);
    });
}

} // namespace registers
