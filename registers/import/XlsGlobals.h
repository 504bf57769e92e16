#pragma once
// What the cell reader of .xls workbooks does not tell: which sheet is active
// when the workbook opens and whether the workbook is protected by a
// password. Both are read from the workbook globals at the start of the
// compound file's Workbook stream.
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
};

XlsGlobals readXlsGlobals(const QString &path);

} // namespace registers::import
