#pragma once
// The right-click menu of the frame's toolbar: dock it left, top, right or
// bottom, let it float, and switch the button texts and tips on and off.
class QMainWindow;
class QMenu;
class QToolBar;

namespace menus {

// Gives `toolBar` its right-click menu and returns the menu (owned by the
// toolbar). Texts and tips start switched on.
QMenu *attachToolbarPopup(QMainWindow *frame, QToolBar *toolBar);

} // namespace menus
