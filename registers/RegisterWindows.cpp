/*
 * Binds each window's class name to a lambda that creates it, in the registry that
 * core::WindowRegistry::instance() returns. registerWindows() itself builds no window; a
 * constructor runs when its lambda is called.
 */
#include "registers/RegisterWindows.h"

#include "registers/authority/w_xskq.h"
#include "registers/blacklist/w_hmd.h"
#include "registers/codes/w_jcsj.h"
#include "registers/plans/w_ksjh.h"
#include "registers/plans/w_ksjh_qxgd.h"
#include "registers/plans/w_ksry_gd.h"
#include "registers/sites/w_kcsz.h"
#include "registers/staff/w_gzry.h"
#include "registers/units/w_gzdw.h"

#include "core/registry/WindowRegistry.h"

namespace registers {

void registerWindows()
{
    auto &registry = core::WindowRegistry::instance();
    // The key is plain text that the compiler does not check against the class, so renaming a
    // window means changing both. The lambda passes no parent, so the window's lifetime is up to
    // whoever calls it.
    registry.add(QStringLiteral("w_gzdw"), [] { return new w_gzdw; });
    registry.add(QStringLiteral("w_gzry"), [] { return new w_gzry; });
    registry.add(QStringLiteral("w_hmd"), [] { return new w_hmd; });
    registry.add(QStringLiteral("w_jcsj"), [] { return new w_jcsj; });
    registry.add(QStringLiteral("w_xskq"), [] { return new w_xskq; });
    registry.add(QStringLiteral("w_xskq_gly"), [] { return new w_xskq_gly; });
    registry.add(QStringLiteral("w_ksjh"), [] { return new w_ksjh; });
    registry.add(QStringLiteral("w_ksjh_qxgd"), [] { return new w_ksjh_qxgd; });
    registry.add(QStringLiteral("w_ksry_gd"), [] { return new w_ksry_gd; });
    registry.add(QStringLiteral("w_kcsz"), [] { return new w_kcsz; });
}

} // namespace registers
