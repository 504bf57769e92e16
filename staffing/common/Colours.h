#pragma once
// Colours of the staffing grids.
#include <QString>

namespace staffing {

// Colour numbers of the grids (0x00BBGGRR).
inline constexpr qint64 Red = 255;
inline constexpr qint64 Green = 65280;
inline constexpr qint64 Blue = 16711680;
inline constexpr qint64 Magenta = 16711935;
inline constexpr qint64 White = 16777215;

// A colour expression: the current row's colour of the shared row colours
// (get_xzqj / get_xzbj), `other` on every other row.
QString currentRowOr(bool background, qint64 other);

} // namespace staffing
