/*
 * Keeps the ticked boxes an unbroken run from the first one.
 */
#include "maintenance/clear/KindChain.h"

namespace maintenance {

KindBoxes initialKindBoxes()
{
    KindBoxes b;
    b.enabled[0] = true;
    return b;
}

void followToggle(KindBoxes &boxes, int index)
{
    if (index < 0 || index >= 9) // the last box moves nothing
        return;
    if (boxes.checked[std::size_t(index)]) {
        boxes.enabled[std::size_t(index) + 1] = true;
        return;
    }
    // Unticking index 1 while 0 to 3 are ticked clears and disables 2 to 9; box 1 stays enabled.
    for (std::size_t i = std::size_t(index) + 1; i < boxes.checked.size(); ++i) {
        boxes.checked[i] = false;
        boxes.enabled[i] = false;
    }
}

} // namespace maintenance
