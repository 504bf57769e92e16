/*
 * Hands the window registry a name, a factory and a kind for each maintenance window; nothing is
 * built here, since a factory's new runs only when it is called.
 */
#include "maintenance/MaintenanceWindows.h"

#include "maintenance/backup/w_bf.h"
#include "maintenance/backup/w_hf.h"
#include "maintenance/clear/w_csh.h"
#include "maintenance/reset/w_cshmm.h"

#include "core/registry/WindowRegistry.h"

namespace maintenance {

void registerWindows()
{
    auto &registry = core::WindowRegistry::instance();
    // These lambdas capture nothing, so they stay usable after this function returns.
    registry.add(QStringLiteral("w_csh"), [] { return new w_csh; }, core::WindowKind::Dialog);
    registry.add(QStringLiteral("w_bf"), [] { return new w_bf; }, core::WindowKind::Dialog);
    registry.add(QStringLiteral("w_hf"), [] { return new w_hf; }, core::WindowKind::Dialog);
    registry.add(QStringLiteral("w_cshmm"), [] { return new w_cshmm; }, core::WindowKind::Sheet);
}

} // namespace maintenance
