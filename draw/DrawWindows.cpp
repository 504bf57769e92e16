#include "draw/DrawWindows.h"

#include "draw/participation/w_jky_gx.h"
#include "draw/room/w_jky_cq.h"

#include "core/registry/WindowRegistry.h"

namespace draw {

void registerWindows()
{
    core::WindowRegistry::instance().add(QStringLiteral("w_jky_gx"), [] { return new w_jky_gx; });
    core::WindowRegistry::instance().add(QStringLiteral("w_jky_cq"), [] { return new w_jky_cq; });
}

} // namespace draw
