/*
 * Registers a factory that makes a new w_dxqf on each call.
 */
#include "messaging/MessagingWindows.h"

#include "messaging/sms/w_dxqf.h"

#include "core/registry/WindowRegistry.h"

namespace messaging {

void registerWindows()
{
    core::WindowRegistry::instance().add(QStringLiteral("w_dxqf"), [] { return new sms::w_dxqf; });
}

} // namespace messaging
