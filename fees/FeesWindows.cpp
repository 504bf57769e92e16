#include "fees/FeesWindows.h"

#include "fees/adjust/w_ksry_tz.h"

#include "core/registry/WindowRegistry.h"

namespace fees {

void registerWindows()
{
    auto &registry = core::WindowRegistry::instance();
    registry.add(QStringLiteral("w_ksry_tz"), [] { return new w_ksry_tz; });
}

} // namespace fees
