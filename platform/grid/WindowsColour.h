#pragma once
// Colour numbers as the grid definitions write them: red + 256 × green +
// 65536 × blue, or a system colour (67108864 button face, 33554432 window
// text, 1073741824 window, 268435456 application workspace, 134217728 + n
// the system colour n).
#include <QColor>

namespace dw {

QColor colourFromNumber(qint64 number);

} // namespace dw
