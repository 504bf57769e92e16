#pragma once
// Colour numbers as the forms store them: a value below 16777216 is a plain
// colour 0x00BBGGRR; 67108864 is the button face, 33554432 the window text,
// 1073741824 the window background, 268435456 the application workspace and
// 134217728 + n the system colour n.
#include <QColor>
#include <QPalette>

namespace core {

inline constexpr qint32 kButtonFace = 67108864;
inline constexpr qint32 kWindowText = 33554432;
inline constexpr qint32 kWindowBackground = 1073741824;
inline constexpr qint32 kAppWorkspace = 268435456;
inline constexpr qint32 kSystemColorBase = 134217728;

// The colour a number stands for, system colours taken from `palette`.
QColor colorOf(qint32 number, const QPalette &palette = QPalette());

// The number of a plain colour: red + 256 × green + 65536 × blue.
inline qint32 rgbNumber(int red, int green, int blue)
{
    return red + 256 * green + 65536 * blue;
}

} // namespace core
