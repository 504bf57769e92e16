#pragma once
// What the cell reader of .xls workbooks does not tell: which sheet is active
// when the workbook opens and whether the workbook is protected by a
// password; whether the file is sound enough to hand to the cell reader
// (chains within the file and without loops, every record within the stream
// and every text within its record, a known code page, a used range within
// the format's limits); and the cells the cell reader passes over: the
// results of formulas and error values. All are read from the compound
// file's Workbook stream.
#include "platform/formats/NumberFormat.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace formats {

// A cell of the active sheet that the cell reader does not give: a formula
// with its cached result, an error value, or a text with formatting runs.
struct XlsSpecialCell {
    enum Kind {
        Result,   // a formula's cached result: text
        Error,    // an error value ("#DIV/0!"), typed or computed
        NoResult, // a formula whose result the file does not hold
        Nul,      // a text holding a NUL character, which the cell reader cuts short
        Unshown,  // a number whose format the import cannot show (text: the format)
    } kind = Result;
    QString text;
};

struct XlsNumberCell {
    double value = 0;
    NumberFormat format;
};

struct XlsGlobals {
    bool ok = false;
    QString error;         // why the file is no readable workbook
    bool encrypted = false; // the workbook is protected by a password
    int activeTab = 0;     // index of the active tab among all sheets
    QStringList sheetNames;
    QList<int> sheetTypes; // 0 worksheet, 2 chart, ...
    // The used range the active worksheet claims (its DIMENSIONS record):
    // last row + 1 and last column + 1; 0 when it states none.
    quint32 rows = 0;
    quint32 columns = 0;
    // Formula and error cells of the active sheet by xlsCellKey(row, column)
    // (from 0).
    QHash<quint32, XlsSpecialCell> specialCells;
    // Every number cell of the active sheet (NUMBER, RK, MULRK) with its
    // number and the format of its own style: the cell shows what that
    // format shows (a number, "00", a date), whatever the cell reader
    // guesses from other formats.
    QHash<quint32, XlsNumberCell> numberCells;
    // The workbook counts days from 1904 (its DATEMODE).
    bool date1904 = false;
};

// The text a number shows under a cell's own format: the number (General),
// the pattern's text, or the day (ISO) for a date, date-and-time or time
// format (the number itself where it is no day). nullopt for a pattern the
// import cannot show.
std::optional<QString> xlsShown(double value, const NumberFormat &format, bool date1904);

// The sentence that ends the refusal of a workbook the cell reader cannot
// take although spreadsheet programs read it.
extern const QString XlsSaveAsXlsx;

inline quint32 xlsCellKey(quint32 row, quint32 column)
{
    return (row << 16) | (column & 0xFFFF);
}

// The most rows and columns a worksheet of the format can have.
constexpr quint32 XlsMaxRows = 65536;
constexpr quint32 XlsMaxColumns = 256;

XlsGlobals readXlsGlobals(const QString &path);

} // namespace formats
