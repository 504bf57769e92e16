#pragma once
// What the window menu does with the frame's sheets.
#include <QList>

class QMdiArea;
class QMdiSubWindow;

namespace menus {

// The open sheets in the frame's order: the top one first, then each one behind it.
QList<QMdiSubWindow *> sheetsTopFirst(QMdiArea *area);

// Tiles the sheets that are not minimised side by side, left to right, the
// top sheet leftmost.
void tileSideBySide(QMdiArea *area);
// Tiles them one above the other, top to bottom, the top sheet uppermost.
void tileStacked(QMdiArea *area);
// Cascades them.
void cascade(QMdiArea *area);

// Asks every open sheet, from the top one to the back, to close, once each:
// a sheet whose close guard refuses stays open and the walk goes on with the
// sheets behind it.
void closeAllSheets(QMdiArea *area);

} // namespace menus
