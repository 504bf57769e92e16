/*
 * Passes the grid to the report module's printing, with `parent` as the print options' parent
 * widget.
 */
#include "core/base/GridPrint.h"

#include "platform/report/PrintGrid.h"

#include <QString>

namespace core {

void printGrid(const dw::Grid &grid, const QString &title, QWidget *parent)
{
    rpt::PrintOptions options;
    options.parent = parent;
    rpt::printGrid(grid, options, title);
}

} // namespace core
