#pragma once
// Sheets of the frame's MDI area.
//
// openSheet() opens a window as a sheet at its own size within the area (a
// window marked by opensAtAreaSize() at the area's size). Its
// controls lie on a page that scrolls inside the sheet whenever the sheet is
// smaller than the page needs (a small screen, large text), so that no
// control is drawn smaller than its text: the window keeps its own title,
// keys and close guard.
//
// closeWindow() closes a window that may be a sheet of the frame: the
// sheet's frame window (its QMdiSubWindow) closes, which asks the window
// itself first; a window of its own closes directly. False when the window
// refused to close.
class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace core {

bool closeWindow(QWidget *window);

QMdiSubWindow *openSheet(QMdiArea *area, QWidget *window);

// Marks a window whose lists want all the room they can get: openSheet()
// opens it at the size of the whole area rather than at its own size.
void opensAtAreaSize(QWidget *window);

// A window shown on its own (a dialog) no larger than the room its screen
// gives windows, beside its frame: where its size is the larger, its page
// scrolls (scrollWhenShort()) in a window of that room. Before it is shown.
void fitToScreen(QWidget *window);

// A window shown on its own that has grown since it was placed (a longer
// text in it) is moved back so that its frame lies on its screen again,
// as far as it fits there.
void keepOnScreen(QWidget *window);

// Puts the window's layout and controls on a page that scrolls when the
// window is smaller than they need; openSheet() does it. Once per window,
// before it is shown; a window without a layout stays as it is.
void scrollWhenShort(QWidget *window);

// The page that scrollWhenShort() made for `window`, or null.
QWidget *sheetPage(const QWidget *window);

} // namespace core
