/*
 * Runs the registration steps of the client's modules in a fixed order: row colours and the
 * message title first, then the core windows, then the other modules through their own
 * registerWindows().
 */
#include "app/ClientWindows.h"

#include "core/AppState.h"
#include "core/base/w_about.h"
#include "core/dialogs/Registration.h"
#include "core/frame/RowColours.h"
#include "core/registry/WindowRegistry.h"
#include "draw/DrawWindows.h"
#include "fees/FeesWindows.h"
#include "maintenance/MaintenanceWindows.h"
#include "messaging/MessagingWindows.h"
#include "platform/grid/Grid.h"
#include "registers/RegisterWindows.h"
#include "reports/ReportsWindows.h"
#include "staffing/StaffingWindows.h"

namespace app {

void registerClientWindows()
{
    core::registerRowColourFunctions();
    dw::setMessageTitle(core::app().sys_ts);
    core::dialogs::registerWindows();
    // Registered as a factory: nothing is built here, and each call of the lambda makes a new
    // w_about.
    core::WindowRegistry::instance().add(QStringLiteral("w_about"), [] { return new core::w_about; });
    registers::registerWindows();
    staffing::registerWindows();
    draw::registerWindows();
    messaging::registerWindows();
    fees::registerWindows();
    maintenance::registerWindows();
    reports::registerWindows();
}

} // namespace app
