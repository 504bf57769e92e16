/*
 * Registers four factories under window class names, each building a new window without a parent;
 * the display alone is added as a Dialog, under the DisplayWindow constant that openDisplay() also
 * uses for its lookup.
 */
#include "draw/DrawWindows.h"

#include "draw/archive/w_jky_ckcq.h"
#include "draw/display/w_jky_cq_xs.h"
#include "draw/participation/w_jky_gx.h"
#include "draw/room/w_jky_cq.h"

#include "core/registry/WindowRegistry.h"

namespace draw {

void registerWindows()
{
    core::WindowRegistry &registry = core::WindowRegistry::instance();
    registry.add(QStringLiteral("w_jky_gx"), [] { return new w_jky_gx; });
    registry.add(QStringLiteral("w_jky_cq"), [] { return new w_jky_cq; });
    registry.add(QStringLiteral("w_jky_ckcq"), [] { return new w_jky_ckcq; });
    registry.add(QString::fromLatin1(DisplayWindow), [] { return new w_jky_cq_xs; }, core::WindowKind::Dialog);
}

} // namespace draw
