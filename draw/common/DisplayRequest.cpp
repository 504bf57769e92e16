/*
 * Reaches the display by its registered name and the DisplayTarget interface alone, so callers
 * need not know the window class; a null window also fails the cast.
 */
#include "draw/common/DisplayRequest.h"

#include "core/registry/WindowRegistry.h"

#include <QWidget>

namespace draw {

bool openDisplay(const DisplayRequest &request)
{
    QWidget *window = core::WindowRegistry::instance().open(QString::fromLatin1(DisplayWindow));
    auto *target = dynamic_cast<DisplayTarget *>(window);
    if (!target)
        return false;
    target->showDraw(request);
    return true;
}

} // namespace draw
