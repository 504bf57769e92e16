#pragma once
// Import files made by the tests: workbooks, text and dBase tables.
#include <QList>
#include <QString>
#include <QStringList>

namespace fixtures {

// A sheet: its name and rows of cells; a cell that reads as a plain number
// (no leading zero) is written as a number when `numbers` is set.
struct Sheet {
    QString name;
    QList<QStringList> rows;
    bool numbers = false;
};

// .xlsx through libxlsxwriter; `active` is the sheet that is active on opening.
bool writeXlsx(const QString &path, const QList<Sheet> &sheets, int active = 0);

// .xls (BIFF8 in a compound file), written here byte by byte: the build has
// no program that writes Excel 97-2003 files. `encrypted` marks the workbook
// as protected by a password.
bool writeXls(const QString &path, const QList<Sheet> &sheets, int active = 0, bool encrypted = false);

// An .xlsx package written part by part: the content types, the relations
// and a workbook of one sheet "人员" are added, then `sheetXml` as its sheet
// part (bytes as given, any character set, cut anywhere) and, when not empty,
// `sharedXml` as its shared strings; `stored`: without compression.
bool writeXlsxParts(const QString &path, const QByteArray &sheetXml, const QByteArray &sharedXml = {},
                    bool stored = false);

enum class TextCharset { Utf8, Utf8Bom, Gbk, Utf16Le };
bool writeText(const QString &path, const QList<QStringList> &rows, TextCharset charset = TextCharset::Utf8);

// dBase table with text fields named F1..Fn (n = fieldCount), through shapelib;
// `codePage` as shapelib's DBFCreateEx takes it ("UTF-8", "LDID/77").
bool writeDbf(const QString &path, const QList<QStringList> &rows, int fieldCount = 14,
              const char *codePage = "UTF-8");

// A staff row of 14 cells.
QStringList staffRow(const QString &xm, const QString &unit, const QString &sfzh = QStringLiteral("430102196001011234"));

} // namespace fixtures
