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

// The sheets that carry the empty menu: the windows titled "监考员抽签结果",
// "设置各项税费代扣标准" and "清除数据库", and a window without a title.
bool takesEmptyMenu(const QWidget *sheet);

} // namespace menus
