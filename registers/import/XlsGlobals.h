#pragma once
// What the cell reader of .xls workbooks does not tell: which sheet is active
// when the workbook opens and whether the workbook is protected by a
// password; whether the file is sound enough to hand to the cell reader
// (chains within the file and without loops, names within their records, a
// known code page, a used range within the format's limits). All are read
// from the workbook globals at the start of the compound file's Workbook
// stream.
#include <QString>
#include <QStringList>

namespace registers::import {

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
};

// The most rows and columns a worksheet of the format can have.
constexpr quint32 XlsMaxRows = 65536;
constexpr quint32 XlsMaxColumns = 256;

XlsGlobals readXlsGlobals(const QString &path);

} // namespace registers::import
