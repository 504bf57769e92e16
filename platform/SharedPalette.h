#pragma once
// Palettes that differ from a widget's own by one colour, made once and
// shared. The style keeps what it has drawn (button faces, header sections)
// by the palette's key, and a palette changed for each paint, or set on each
// new widget, has a key of its own every time: what was drawn with it stays
// behind. A paint that needs another colour puts the shared palette into its
// style option instead.
#include <QPalette>

namespace platform {

// `base` with `role` in `colour` (all colour groups); the same object for
// the same base and colour.
QPalette sharedPalette(const QPalette &base, QPalette::ColorRole role, const QColor &colour);

} // namespace platform
