#pragma once
// Enter and the Down arrow move the focus to the next control of a window in
// its tab order, the Up arrow to the previous one, as Tab and Shift+Tab
// would; other keys pass. Windows call it from their key handler with the
// presses that their controls leave unconsumed.
class QKeyEvent;
class QWidget;

namespace core {

// True when the key moved the focus (the event is then accepted).
bool routeEnterAsTab(QWidget *window, QKeyEvent *event);

// Moves the focus within `window` to the next (or previous) control that
// takes Tab, starting at the focused control; false when there is none.
bool moveFocusInWindow(QWidget *window, bool forward);

} // namespace core
