/*
 * Turns a stored colour number into a QColor: special numbers first, then numbered system colours,
 * then plain red, green and blue. System colours are read from the application's palette at each
 * call, so a colour kept by the caller does not follow a later palette change.
 */
#include "platform/grid/WindowsColour.h"

#include <QGuiApplication>
#include <QPalette>

namespace dw {

QColor colourFromNumber(qint64 number)
{
    const QPalette p = QGuiApplication::palette();
    switch (number) {
    case 67108864:
        return p.color(QPalette::Button);
    case 33554432:
        return p.color(QPalette::WindowText);
    case 1073741824:
        return p.color(QPalette::Base);
    case 268435456:
        return p.color(QPalette::Dark);
    default:
        break;
    }
    // Has to come before the range check below, which would turn these large numbers away.
    if (number >= 134217728 && number < 134217728 + 32) {
        // Windows system colours by number: the nearest palette roles.
        switch (number - 134217728) {
        case 5: // window
            return p.color(QPalette::Base);
        case 8: // window text
            return p.color(QPalette::WindowText);
        case 13: // highlight
            return p.color(QPalette::Highlight);
        case 14: // highlight text
            return p.color(QPalette::HighlightedText);
        case 15: // button face
            return p.color(QPalette::Button);
        case 18: // button text
            return p.color(QPalette::ButtonText);
        default:
            return p.color(QPalette::Window);
        }
    }
    // Anything outside 24 bits gives an invalid QColor.
    if (number < 0 || number > 0xFFFFFF)
        return {};
    // Red is the lowest byte: 255 is pure red, 65280 (255 × 256) pure green.
    return QColor(int(number & 0xFF), int((number >> 8) & 0xFF), int((number >> 16) & 0xFF));
}

} // namespace dw
