#include "core/base/ListSheetSize.h"

#include "platform/grid/GridView.h"

#include <QHeaderView>

#include <algorithm>

namespace core {

namespace {
// The room a sheet's contents have in the frame's sheet area on a
// 1366×768 screen, beside the sheet's own frame and title bar.
constexpr int MostWidth = 1340, MostHeight = 560;
} // namespace

QSize listSheetSize(QSize windowHint, const dw::GridView &list, int rows)
{
    const QSize listHint = list.sizeHint();
    const int wantedWidth = windowHint.width() - listHint.width() + list.columnsWidth();
    const int rowHeight = list.table()->verticalHeader()->defaultSectionSize();
    // Beyond the few rows the list's own hint shows.
    const int wantedHeight = windowHint.height() + rows * rowHeight;
    return {std::max(windowHint.width(), std::min(wantedWidth, MostWidth)),
            std::max(windowHint.height(), std::min(wantedHeight, MostHeight))};
}

} // namespace core
