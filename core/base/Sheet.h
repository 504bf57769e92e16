#pragma once
// Closing a window that may be a sheet of the frame: the sheet's frame window
// (its QMdiSubWindow) closes, which asks the window itself first; a window of
// its own closes directly. False when the window refused to close.
class QWidget;

namespace core {

bool closeWindow(QWidget *window);

} // namespace core
