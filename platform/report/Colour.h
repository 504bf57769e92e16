#pragma once
// Colour numbers of report definitions and expressions: red + 256 x green +
// 65536 x blue, plus the numbers that stand for system colours
// (33554432 window text, 67108864 button face, 1073741824 window background).
#include <QColor>

namespace rpt {

QColor colourFromNumber(qint64 number);

} // namespace rpt
