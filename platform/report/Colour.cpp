#include "platform/report/Colour.h"

namespace rpt {

QColor colourFromNumber(qint64 n)
{
    switch (n) {
    case 33554432: return QColor(0, 0, 0);          // window text
    case 67108864: return QColor(240, 240, 240);    // button face
    case 134217728: return QColor(171, 171, 171);   // application workspace
    case 268435456: return QColor(255, 255, 255);   // transparent, drawn on white paper
    case 1073741824: return QColor(255, 255, 255);  // window background
    default: break;
    }
    if (n < 0 || n > 0xFFFFFF)
        return QColor(0, 0, 0);
    return QColor(int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF));
}

} // namespace rpt
