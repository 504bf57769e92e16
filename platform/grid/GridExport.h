#pragma once
// Saving a grid's rows in view, in their current order, to a file: every
// column of the definition in its order, stored values (codes, not the texts
// a drop-down shows).
#include <QString>
#include <QStringList>

class QWidget;

namespace dw {

class Grid;

enum class SaveFormat {
    Excel,              // .xlsx with a heading row
    ExcelNoHeadings,    // .xlsx
    Csv,                // .csv, UTF-8 with byte-order mark, with a heading row
    CsvNoHeadings,
    Text,               // .txt, tab-separated, UTF-8 with byte-order mark
    TextWithHeadings,
    Dbf,                // dBase III table, code page 936
    Html,
};

// Writes the file; false when it cannot be written, or when a value cannot
// be written in the format (then `error` says which, and nothing is written).
bool saveGrid(const Grid &grid, const QString &path, SaveFormat format, QString *error = nullptr);

// The formats the save dialog offers, as dialog filter texts, in SaveFormat order.
QStringList saveFilters();
// The format a dialog filter text or, failing that, a file name stands for.
SaveFormat saveFormatFor(const QString &filter, const QString &path);

// Asks for the file and its format (FileDialogService) and writes it: 1
// written, 0 cancelled, -1 failed (a message says so).
int saveGridAs(const Grid &grid, QWidget *parent = nullptr);

} // namespace dw
