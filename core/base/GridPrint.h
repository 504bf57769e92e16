#pragma once
// The print button's print: the grid as it stands (rows in view, in their
// order) on the application's printer, or as a PDF file when there is none.
#include <QString>

class QWidget;

namespace dw {
class Grid;
}

namespace core {

void printGrid(const dw::Grid &grid, const QString &title, QWidget *parent);

} // namespace core
