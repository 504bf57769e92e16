/*
 * Shows why a window cannot go on, then queues its close, so that the window still exists while
 * the code that refused it returns.
 */
#include "core/base/Refusal.h"

#include "core/AppState.h"
#include "core/base/Sheet.h"
#include "core/base/w_base.h"
#include "platform/MessageService.h"
#include "platform/db/Sqlca.h"

#include <QPointer>
#include <QTimer>

namespace core {

void closeLater(QWidget *window)
{
    // The window is the timer's context object, so Qt drops the call if it is destroyed first.
    QTimer::singleShot(0, window, [window] { closeWindow(window); });
}

void refuseAndClose(w_base *window, const QString &message)
{
    if (!message.isEmpty())
        platform::messageBox(app().sys_ts, message, platform::Icon::StopSign, platform::Buttons::Ok, 1, window);
    else
        window->grid()->sqlca().showError(window);
    closeLater(window);
}

} // namespace core
