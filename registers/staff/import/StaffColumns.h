#pragma once
// The 14 columns of the staff list in the order of the staff grid: the
// layout of every staff import file and of the staff export.
#include <QString>
#include <array>

namespace registers {

inline constexpr int StaffColumnCount = 14;

struct StaffColumn {
    const char *name;   // column of t_gzry
    const char *header; // heading text
    int width;          // at most this many characters
    bool number;        // a whole number (the staff number)
};

const std::array<StaffColumn, StaffColumnCount> &staffColumns();

// Index of the unit column gzdwdm.
inline constexpr int StaffUnitColumn = 7;

} // namespace registers
