#pragma once
// The chain of the ten kind boxes: a box can be ticked only while every box
// before it is ticked; unticking a box unticks and disables every later one.
#include <array>
#include <cstddef>

namespace maintenance {

struct KindBoxes {
    std::array<bool, 10> checked{};
    std::array<bool, 10> enabled{};
};

// Only the first box enabled, none ticked.
KindBoxes initialKindBoxes();
// The boxes after box `index` (from 0) was toggled to its state in `boxes`.
void followToggle(KindBoxes &boxes, int index);

} // namespace maintenance
