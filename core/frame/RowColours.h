#pragma once
// The row colours of every list: the current row white on blue, the other
// rows striped, odd rows black on white, even rows black on light grey. The
// colours are numbers of the form 0x00BBGGRR held in the application state.
#include "core/AppState.h"

#include <QColor>

namespace core {

qint32 get_xzqj(); // text of the current row
qint32 get_xzbj(); // background of the current row
qint32 get_dhqj(); // text of odd rows
qint32 get_dhbj(); // background of odd rows
qint32 get_shqj(); // text of even rows
qint32 get_shbj(); // background of even rows

struct RowColour {
    QColor text;
    QColor background;
};

// Makes get_xzqj() … get_shbj() known to the grid expressions (colour
// expressions of the grid definitions call them). Safe to call again.
void registerRowColourFunctions();

// The colours of row `row` (1-based, in the order shown) when `currentRow`
// is the current row: the current row first, then odd and even rows.
RowColour standardRowColour(int row, int currentRow);
// The stripes alone, without marking the current row.
RowColour stripeRowColour(int row);

} // namespace core
