#pragma once
// Menu and toolbar pictures. A name ending in "!" is a stock picture, shown
// as the nearest icon of the desktop theme or of the style; any other name is
// one of the program's own pictures ("tx\mm.bmp"), looked up among the
// program's resources under ":/tx/…", with a stock icon in its place while it
// is missing.
#include <QIcon>
#include <QKeySequence>

namespace menus {

QIcon pictureIcon(const QString &name);

// A stored shortcut: the virtual-key code, plus 256 with Ctrl and 512 with
// Alt (336 Ctrl+P, 627 Alt+F4, 112 F1, 321 Ctrl+A). Empty for 0 or an unknown key.
QKeySequence shortcutFromCode(int code);

} // namespace menus
