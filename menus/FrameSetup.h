#pragma once
// What the frame calls when it opens, as its menu builder:
//     core::frame::setMenuBuilder(menus::buildFrameMenu);
// It builds the role's menu bar and toolbar around the frame's sheet area,
// hands that area to the window registry, and shows the empty menu while a
// sheet that carries it is active.
#include "menus/RoleMenus.h"

class QMainWindow;
class QWidget;

namespace menus {

void buildFrameMenu(QMainWindow &frame, Role role);

// A sheet carries the empty menu when its window chose m_null when it opened
// (core/base/SheetMenu.h); any other sheet shows the role menu.
bool takesEmptyMenu(const QWidget *sheet);

} // namespace menus
