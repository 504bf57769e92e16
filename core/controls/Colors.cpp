#include "core/controls/Colors.h"

#include "core/AppState.h"

namespace core {

QColor colorOf(qint32 number, const QPalette &palette)
{
    switch (number) {
    case kButtonFace: return palette.color(QPalette::Button);
    case kWindowText: return palette.color(QPalette::WindowText);
    case kWindowBackground: return palette.color(QPalette::Base);
    case kAppWorkspace: return palette.color(QPalette::Dark);
    default: break;
    }
    if (number >= kSystemColorBase && number < kSystemColorBase + 31) {
        // The system colours the forms name, by their Windows numbers.
        switch (number - kSystemColorBase) {
        case 2: return palette.color(QPalette::Highlight);        // active caption
        case 4: return palette.color(QPalette::Window);           // menu
        case 5: return palette.color(QPalette::Base);             // window
        case 7: return palette.color(QPalette::WindowText);       // menu text
        case 8: return palette.color(QPalette::Text);             // window text
        case 13: return palette.color(QPalette::Highlight);       // highlight
        case 14: return palette.color(QPalette::HighlightedText); // highlighted text
        case 15: return palette.color(QPalette::Button);          // button face
        case 18: return palette.color(QPalette::ButtonText);      // button text
        default: return palette.color(QPalette::Window);
        }
    }
    return colorFromNumber(number);
}

} // namespace core
