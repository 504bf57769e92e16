/*
 * Arranges and closes the sheets of an MDI area. sheetsTopFirst fixes the order, top sheet first,
 * and the tiling and closing functions walk the sheets in it. A null area is accepted and does
 * nothing.
 */
#include "menus/SheetArrangement.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace menus {

namespace {

// The sheets an arrangement moves: open, not minimised; maximised ones are restored first.
QList<QMdiSubWindow *> arrangeable(QMdiArea *area)
{
    QList<QMdiSubWindow *> sheets;
    for (QMdiSubWindow *sheet : sheetsTopFirst(area)) {
        if (sheet->isMinimized())
            continue;
        if (sheet->isMaximized())
            sheet->showNormal();
        sheets.append(sheet);
    }
    return sheets;
}

enum class Direction { SideBySide, Stacked };

void tile(QMdiArea *area, Direction direction)
{
    if (!area)
        return;
    const QList<QMdiSubWindow *> sheets = arrangeable(area);
    const int n = int(sheets.size());
    const QRect r = area->viewport()->rect();
    for (int i = 0; i < n; ++i) {
        if (direction == Direction::SideBySide) {
            // Both edges come from the full width, so rounding leaves no gap: 100 pixels for 3
            // sheets give edges 0, 33, 66 and 100. With no sheets the loop does not run, so
            // nothing is divided by zero.
            const int left = r.left() + r.width() * i / n;
            const int right = r.left() + r.width() * (i + 1) / n;
            sheets[i]->setGeometry(QRect(left, r.top(), right - left, r.height()));
        } else {
            const int top = r.top() + r.height() * i / n;
            const int bottom = r.top() + r.height() * (i + 1) / n;
            sheets[i]->setGeometry(QRect(r.left(), top, r.width(), bottom - top));
        }
    }
}

} // namespace

QList<QMdiSubWindow *> sheetsTopFirst(QMdiArea *area)
{
    if (!area)
        return {};
    QList<QMdiSubWindow *> sheets = area->subWindowList(QMdiArea::StackingOrder);
    // Qt's stacking order ends with the topmost sheet, hence the reversal.
    std::reverse(sheets.begin(), sheets.end());
    sheets.removeIf([](QMdiSubWindow *sheet) { return sheet->isHidden(); });
    return sheets;
}

void tileSideBySide(QMdiArea *area)
{
    tile(area, Direction::SideBySide);
}

void tileStacked(QMdiArea *area)
{
    tile(area, Direction::Stacked);
}

void cascade(QMdiArea *area)
{
    if (!area)
        return;
    // Called only for its side effect of restoring maximised sheets; the list is not needed.
    arrangeable(area);
    area->cascadeSubWindows();
}

void closeAllSheets(QMdiArea *area)
{
    // Closing one sheet may destroy others, so guarded pointers are kept, which turn null when
    // their sheet goes.
    QList<QPointer<QMdiSubWindow>> snapshot;
    for (QMdiSubWindow *sheet : sheetsTopFirst(area))
        snapshot.append(sheet);
    for (const QPointer<QMdiSubWindow> &sheet : snapshot)
        if (sheet)
            sheet->close();
}

} // namespace menus
