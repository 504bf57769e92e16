/*
 * Fills the application-wide window registry with one factory per fee window, under the name by
 * which the window is later opened. Registering creates no window: each lambda builds a new one
 * only when the registry calls it.
 */
#include "fees/FeesWindows.h"

#include "fees/adjust/w_ksry_tz.h"
#include "fees/audit/w_lwf_ck.h"
#include "fees/audit/w_lwf_kq.h"
#include "fees/lwf/w_lwf_kd.h"
#include "fees/payment/w_lwf_sh.h"
#include "fees/performance/PerformanceWindow.h"
#include "fees/tally/w_tjgrlwf.h"
#include "fees/tally/w_tjkslwf.h"
#include "fees/tax/w_kgs.h"

#include "core/registry/WindowRegistry.h"

namespace fees {

void registerWindows()
{
    // The registry is reached through instance(), so the entries outlive this call. Each key
    // repeats the spelling of the class its lambda creates.
    auto &registry = core::WindowRegistry::instance();
    registry.add(QStringLiteral("w_ksry_tz"), [] { return new w_ksry_tz; });
    registry.add(QStringLiteral("w_ksry_pj"), [] { return new w_ksry_pj; });
    registry.add(QStringLiteral("w_ksry_pjsh"), [] { return new w_ksry_pjsh; });
    registry.add(QStringLiteral("w_kgs"), [] { return new w_kgs; });
    registry.add(QStringLiteral("w_lwf_sh"), [] { return new w_lwf_sh; });
    registry.add(QStringLiteral("w_lwf_kd"), [] { return new w_lwf_kd; });
    registry.add(QStringLiteral("w_tjkslwf"), [] { return new w_tjkslwf; });
    registry.add(QStringLiteral("w_lwf_kq"), [] { return new w_lwf_kq; });
    registry.add(QStringLiteral("w_lwf_ck"), [] { return new w_lwf_ck; });
    registry.add(QStringLiteral("w_tjgrlwf"), [] { return new w_tjgrlwf; });
}

} // namespace fees
