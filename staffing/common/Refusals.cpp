#include "staffing/common/Refusals.h"

#include "core/AppState.h"
#include "core/base/Sheet.h"
#include "core/base/w_base.h"
#include "platform/MessageService.h"
#include "platform/db/Sqlca.h"

#include <QPointer>
#include <QTimer>

namespace staffing {

void stop(QWidget *parent, const QString &title, const QString &message)
{
    platform::messageBox(title, message, platform::Icon::StopSign, platform::Buttons::Ok, 1, parent);
}

void refuseAndClose(core::w_base *window, const QString &message)
{
    if (!message.isEmpty())
        stop(window, core::app().sys_ts, message);
    else
        window->grid()->sqlca().showError(window);
    QTimer::singleShot(0, window, [window] { core::closeWindow(window); });
}

} // namespace staffing
