#pragma once
// Menu and toolbar pictures and shortcuts. Pictures come from the client's
// picture set; the few stock names only the menus use stand for the nearest
// icon of the desktop theme or of the style.
#include <QIcon>
#include <QKeySequence>

namespace menus {

QIcon menuPicture(const QString &name);

// A stored shortcut: the virtual-key code, plus 256 with Ctrl and 512 with
// Alt (336 Ctrl+P, 627 Alt+F4, 112 F1, 321 Ctrl+A). Empty for 0 or an unknown key.
QKeySequence shortcutFromCode(int code);

} // namespace menus
