#pragma once
// A click on a header of a window's further grids sorts it as the main grid
// of the window base sorts itself: by that column, turning round on the
// second click.
#include "core/base/w_base_logic.h"
#include "platform/grid/Grid.h"

namespace staffing {

inline void sortOnHeader(dw::Grid &grid, const QString &clickedObject)
{
    const QString criteria = core::toggledSort(clickedObject, grid.sortText());
    if (!criteria.isNull()) {
        grid.setSort(criteria);
        grid.sort();
    }
}

} // namespace staffing
