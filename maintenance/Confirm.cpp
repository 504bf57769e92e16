/*
 * Puts the maintenance windows' questions and messages through the platform's message service,
 * with titles, icons and buttons fixed here and the wording mostly left to the caller.
 */
#include "maintenance/Confirm.h"

#include "core/AppState.h"
#include "platform/MessageService.h"
#include "platform/db/Sqlca.h"

namespace maintenance {

bool confirmThreeTimes(const QString &text, QWidget *parent)
{
    // The first answer other than Yes ends the questions; the count from 1 appears in the title.
    for (int i = 1; i <= 3; ++i) {
        if (!platform::askYesNo(QStringLiteral("提示(第%1次)").arg(i), text, 1, parent))
            return false;
    }
    return true;
}

void showDatabaseError(const db::Sqlca &sqlca, QWidget *parent, const QString &prefix)
{
    platform::messageBox(db::Sqlca::ErrorTitle,
                         prefix + QStringLiteral("错误号：") + sqlca.sqldbcode + QChar(13) + sqlca.sqlerrtext,
                         platform::Icon::StopSign, platform::Buttons::Ok, 1, parent);
}

void notice(const QString &text, QWidget *parent, bool stop)
{
    platform::messageBox(core::app().sys_ts, text, stop ? platform::Icon::StopSign : platform::Icon::Information,
                         platform::Buttons::Ok, 1, parent);
}

} // namespace maintenance
