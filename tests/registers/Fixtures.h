#pragma once
// Import files made by the tests: workbooks, text and dBase tables.
#include <QByteArray>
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

// Records of a BIFF8 workbook stream, for workbooks shaped record by record,
// and the stream written as an .xls file.
namespace biff {
QByteArray record(quint16 type, const QByteArray &data = {});
QByteArray bof(quint16 kind); // 0x0005 globals, 0x0010 worksheet, 0x0020 chart
QByteArray eof();
QByteArray boundSheet(quint32 offset, const QString &name, quint8 kind = 0);
QByteArray dimensions(quint32 rows, quint16 columns);
QByteArray number(quint16 row, quint16 column, double value);
} // namespace biff
bool writeXlsStream(const QString &path, const QByteArray &workbookStream);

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

// The files of other programs and the hostile files kept with the tests.
QString otherProgram(const char *name);
QString hostile(const char *name);
// A file's bytes (empty when it cannot be read); writes `bytes` as the whole file.
QByteArray readAll(const QString &path);
bool writeAll(const QString &path, const QByteArray &bytes);

} // namespace fixtures
