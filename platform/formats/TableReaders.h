#pragma once
// Readers that turn an import file into rows of text cells, one row at a
// time, without holding the file's rows themselves:
// - Excel 97-2003 workbooks (.xls) through FreeXL,
// - Excel 2007 workbooks (.xlsx) through minizip and QXmlStreamReader,
// - tab-separated text files,
// - dBase tables (.dbf) through shapelib.
// A workbook gives the cells of the sheet that is active when it opens, every
// sheet row from row 1 on; numbers come as plain text ("12", "0.5").
#include <QString>
#include <QStringList>
#include <functional>

namespace formats {

struct RowSink {
    // One row: its number in the file (sheet row, text line or record, from
    // 1) and its cells, which the sink may take (readers make them anew for
    // each row). Returning false stops the reading.
    std::function<bool(qint64 line, QStringList &cells)> row;
    // How far the reading is (done of total, in the reader's own units);
    // returning false cancels. May be empty.
    std::function<bool(qint64 done, qint64 total)> progress;
};

enum class ReadStatus {
    Done,    // every row was handed on
    Stopped, // the sink stopped the reading (or cancelled it)
    Failed,  // the file could not be read: see error
};

struct ReadOutcome {
    ReadOutcome() = default;
    ReadOutcome(ReadStatus s, QString why = {}) : status(s), error(std::move(why)) {}
    ReadStatus status = ReadStatus::Done;
    QString error; // why the file could not be read, without the file's name
    // A refusal of one cell: its sheet (empty for none), row and column
    // (from 1 and 0), and what is wrong with it, said after its place
    // ("的数字……", "是错误值……"), for a caller that names the place its own
    // way. `error` names it by sheet, row and column.
    QString sheet;
    qint64 row = 0;
    int column = -1;
    QString cellProblem;
};

inline ReadOutcome cellRefusal(const QString &sheet, qint64 row, int column, const QString &why)
{
    ReadOutcome out(ReadStatus::Failed, (sheet.isEmpty() ? QString() : QStringLiteral("工作表“%1”").arg(sheet)) +
                                            QStringLiteral("第%1行第%2列").arg(row).arg(column + 1) + why);
    out.sheet = sheet;
    out.row = row;
    out.column = column;
    out.cellProblem = why;
    return out;
}

ReadOutcome readXls(const QString &path, const RowSink &sink);
ReadOutcome readXlsx(const QString &path, const RowSink &sink);
ReadOutcome readTabText(const QString &path, const RowSink &sink);
ReadOutcome readDbf(const QString &path, const RowSink &sink);

// Tab-separated text is read in blocks of about this many bytes (each cut at
// a line end), scanned and decoded on other threads and handed on in order.
constexpr qint64 TextBlockBytes = qint64(256) << 10;
// The same with blocks of another size (small ones put line ends and
// failures at block boundaries, for tests).
ReadOutcome readTabText(const QString &path, const RowSink &sink, qint64 blockBytes);

// Text of an Excel number as a spreadsheet shows it: whole numbers without a
// fraction or exponent ("13800138000", every digit up to 2^53), others from
// their 15 significant digits, without an exponent ("2.675", "0.00001").
QString numberText(double value);
// A whole number beyond 2^53, whose digits a floating-point number does not
// hold: a reader of such numbers refuses it, naming the cell.
bool numberBeyondDigits(double value);
// A number a cell may hold for the import: finite and within the range of
// whole numbers (a reader refuses any other, naming the cell's row and column).
bool numberInRange(double value);

} // namespace formats
