/*
 * Joins a role's menu to the frame's sheet area and to the rule that decides which sheets get the
 * empty menu.
 */
#include "menus/FrameSetup.h"

#include "core/base/SheetMenu.h"
#include "core/registry/WindowRegistry.h"
#include "menus/FrameMenu.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace menus {

bool takesEmptyMenu(const QWidget *sheet)
{
    return core::menuOf(sheet) == core::SheetMenu::m_null;
}

void buildFrameMenu(QMainWindow &frame, Role role)
{
    auto *area = qobject_cast<QMdiArea *>(frame.centralWidget());
    if (!area)
        area = frame.findChild<QMdiArea *>();
    core::WindowRegistry::instance().setMdiArea(area);
    FrameMenu *menu = buildMenu(role, &frame, area);
    // Without a sheet area this call returns at once and the role menu stays on.
    menu->followActiveSheet([](QMdiSubWindow *sheet) { return takesEmptyMenu(sheet->widget()); });
}

} // namespace menus
