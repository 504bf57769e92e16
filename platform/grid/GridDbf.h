#pragma once
// dBase tables through shapelib: the grid's export. Texts are written in
// code page 936 (the table says so in its language byte). (A table is read
// by formats::readDbf.)
#include "platform/grid/GridExport.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace dw {

class Grid;

// Writes the grid's columns and rows in view, reporting how far it is to
// `step`; Failed when the file cannot be written. A text with a character that code page 936 lacks, or longer than
// a field's 254 bytes, refuses the whole table before anything is written,
// and `error` names its row and column: no text is cut. An empty date is
// eight blanks. Written beside the target and moved over it when complete.
SaveResult writeDbf(const Grid &grid, const QString &path, QString *error = nullptr, const SaveStep &step = {});

} // namespace dw
