#pragma once
// Layout units: the unit of the window and control sizes the system's forms
// are designed in. Horizontally a pixel is 32/7 units, vertically 4 units
// (a 7 × 16 pixel character cell is 32 × 64 units). Pixel sizes (icons,
// margins, status-bar edges) convert with the axis they lie on.
#include <QtGlobal>

namespace core::units {

inline int pixelsToUnitsX(int px) { return qRound(px * 32.0 / 7.0); }
inline int pixelsToUnitsY(int px) { return px * 4; }
inline int unitsToPixelsX(int u) { return qRound(u * 7.0 / 32.0); }
inline int unitsToPixelsY(int u) { return qRound(u / 4.0); }

} // namespace core::units
