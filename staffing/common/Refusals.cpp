/*
 * Shows a staffing refusal as a stop-sign message box on the caller's window, with OK as the one
 * button.
 */
#include "staffing/common/Refusals.h"

#include "core/AppState.h"
#include "platform/MessageService.h"

namespace staffing {

void stop(QWidget *parent, const QString &title, const QString &message)
{
    platform::messageBox(title, message, platform::Icon::StopSign, platform::Buttons::Ok, 1, parent);
}

} // namespace staffing
