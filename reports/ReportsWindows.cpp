/*
 * Binds the names of nine report windows to factories in the shared window registry, so that no
 * window is built until its factory runs.
 */
#include "reports/ReportsWindows.h"

#include "reports/archives/w_da.h"
#include "reports/archives/w_dyda.h"
#include "reports/badges/w_jky_zp.h"
#include "reports/badges/w_ksry_gzz.h"
#include "reports/roster/w_ryly.h"
#include "reports/whereabouts/w_ryqx.h"

#include "core/registry/WindowRegistry.h"

namespace reports {

void registerWindows()
{
    auto &registry = core::WindowRegistry::instance();
    // The name is the key a window is looked up by and equals its class name here. Each run makes
    // a new window without a parent and keeps no pointer to it, so the caller has to see to its
    // lifetime.
    registry.add(QStringLiteral("w_ryqx"), [] { return new w_ryqx; });
    registry.add(QStringLiteral("w_ryqx_gd"), [] { return new w_ryqx_gd; });
    registry.add(QStringLiteral("w_ryly"), [] { return new w_ryly; });
    registry.add(QStringLiteral("w_ryly_gd"), [] { return new w_ryly_gd; });
    registry.add(QStringLiteral("w_ksry_gzz_tq"), [] { return new w_ksry_gzz_tq; });
    registry.add(QStringLiteral("w_ksry_gzz"), [] { return new w_ksry_gzz; });
    registry.add(QStringLiteral("w_jky_zp"), [] { return new w_jky_zp; });
    registry.add(QStringLiteral("w_da"), [] { return new w_da; });
    registry.add(QStringLiteral("w_dyda"), [] { return new w_dyda; });
}

} // namespace reports
