#pragma once
// The size a window built around one list opens at in the frame: as wide as
// the list's columns and taller by `rows` of its rows than its own hint, within the
// sheet area of a 1366×768 screen, never below the window's own hint.
//
//   QSize w_xskq::sizeHint() const { return core::listSheetSize(w_base::sizeHint(), *dw_1, 10); }
#include <QSize>

namespace dw {
class GridView;
}

namespace core {

QSize listSheetSize(QSize windowHint, const dw::GridView &list, int rows);

} // namespace core
