/*
 * Registers seven staffing windows with the shared WindowRegistry, each under its class name and
 * with a lambda that creates it. registerWindows() builds no window itself: a new instance comes
 * into being when a lambda runs. The string is the lookup key, so it must match the name callers
 * ask for.
 */
#include "staffing/StaffingWindows.h"

#include "staffing/allocation/w_rydp_jk.h"
#include "staffing/arrange/w_sgdp_jk.h"
#include "staffing/audit/w_ksry_sh.h"
#include "staffing/publish/w_gbap.h"
#include "staffing/publish/w_rydp_fjk.h"
#include "staffing/recommend/w_ksry_tj.h"
#include "staffing/recruit/w_sjxp.h"

#include "core/registry/WindowRegistry.h"

namespace staffing {

void registerWindows()
{
    auto &registry = core::WindowRegistry::instance();
    registry.add(QStringLiteral("w_ksry_tj"), [] { return new w_ksry_tj; });
    registry.add(QStringLiteral("w_ksry_sh"), [] { return new w_ksry_sh; });
    registry.add(QStringLiteral("w_rydp_jk"), [] { return new w_rydp_jk; });
    registry.add(QStringLiteral("w_sjxp"), [] { return new w_sjxp; });
    registry.add(QStringLiteral("w_gbap"), [] { return new w_gbap; });
    registry.add(QStringLiteral("w_rydp_fjk"), [] { return new w_rydp_fjk; });
    registry.add(QStringLiteral("w_sgdp_jk"), [] { return new w_sgdp_jk; });
}

} // namespace staffing
