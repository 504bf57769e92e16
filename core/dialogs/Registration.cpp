/*
 * Enters w_xgmm in the window registry as a sheet, with a factory that makes a new instance per
 * call.
 */
#include "core/dialogs/Registration.h"

#include "core/dialogs/w_xgmm.h"
#include "core/registry/WindowRegistry.h"

namespace core::dialogs {

void registerWindows()
{
    WindowRegistry::instance().add(QStringLiteral("w_xgmm"), [] { return new w_xgmm; }, WindowKind::Sheet);
}

} // namespace core::dialogs
