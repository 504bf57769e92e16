#pragma once
// Report units. Report definitions place their objects in one of two units:
//
// - Layout units, the unit the report designs of this system were drawn in.
//   The unit is not square: a layout unit is 1/438.857 inch across
//   (kLayoutPerInchX, 3072/7) and 1/392 inch down (kLayoutPerInchY).
//   Across, this is the unit the designs were made for: a 3,612-unit wide
//   form fits an A4 sheet standing upright, four 1,200-unit newspaper
//   columns fit an A4 sheet lying on its side. Down, 392 makes the draw
//   display's rows-per-column rule hold exactly: on A4 landscape with a top
//   margin of 96, a 116-high header and 88-high rows, the bottom margin
//   (33 - n) x 87 + 96 leaves room for exactly n rows, for n = 10 ... 33.
//   Positions, widths, margins and the x formulas of the windows are kept
//   in these units as written; nothing converts them by hand.
// - Metric units, thousandths of a centimetre (100 per millimetre), for
//   free-form layouts drawn on a ruler (badges on a custom page).
//
// Font sizes are in points in both.
namespace rpt {

enum class Unit : unsigned char { Layout, Metric };

inline constexpr double kLayoutPerInchX = 3072.0 / 7.0;
inline constexpr double kLayoutPerInchY = 392.0;
inline constexpr double kMetricPerMm = 100.0;
inline constexpr double kMmPerInch = 25.4;

constexpr double unitsPerInchX(Unit u) { return u == Unit::Layout ? kLayoutPerInchX : kMetricPerMm * kMmPerInch; }
constexpr double unitsPerInchY(Unit u) { return u == Unit::Layout ? kLayoutPerInchY : kMetricPerMm * kMmPerInch; }
constexpr double unitsPerMmX(Unit u) { return unitsPerInchX(u) / kMmPerInch; }
constexpr double unitsPerMmY(Unit u) { return unitsPerInchY(u) / kMmPerInch; }

} // namespace rpt
