#pragma once
// Reading a staff list from a file for the staff register: Excel workbooks
// (.xls, .xlsx: the active sheet), tab-separated text (.txt) and dBase tables
// (.dbf). Each row holds the 14 columns of the staff grid in the grid's order
// as stored values.
//
// The first row of a sheet or text is a heading row only when each of its
// cells is a heading: the register's own (as its export writes them) or a
// word of the same meaning (身份证, 手机…); the columns are then taken by
// what their headings mean, in any order. Any other first row is a person,
// in the register's column order (as the export without headings writes
// it), when it holds a cell only data holds (a number, an ID-card number, a
// date) or no heading at all; a row of headings and other words is refused,
// naming the column and the word. A line of text may leave off its last
// field, the remark, when that is empty.
//
// The rows read are new rows of the register: at its save they meet every
// rule a typed row meets (required columns, the columns' rules, code lists).
//
// All rows or none: a row that does not fit (wrong number of columns, a text
// longer than its column, a staff number that is no whole number, a control
// character other than tab and line breaks, a noncharacter) refuses the whole file with a
// message naming the file, the row and the column. A work
// unit's user may import only rows of the own unit.
#include "registers/staff/import/StaffColumns.h"

#include <QSet>
#include <optional>
#include <QString>
#include <QVariant>
#include <array>
#include <functional>
#include <vector>

namespace registers {

enum class ImportFormat { None, Xls, Xlsx, Text, Dbf };

// The reader for a path, chosen by its ending, capitals and small letters
// distinct: ".xls", ".xlsx", ".txt", ".dbf"; None for any other.
ImportFormat importFormatOf(const QString &path);

// One imported person: the 14 cells in grid order; a null text is an empty
// cell. Trailing blanks (U+0020) are removed; any other text is kept as
// written, leading blanks, tabs and line breaks included.
struct StaffImportRow {
    std::array<QString, StaffColumnCount> cells;
    // The cell as a value for the grid: the staff number as a number, texts as
    // text, an empty cell as NULL.
    QVariant value(int column) const;
};

struct ImportScope {
    bool ownUnitOnly = false; // a work unit's user
    QString unitCode;         // that unit
    // The unit register's codes: a row whose unit is not among them is
    // refused (the person would belong to no unit). Not set: not checked.
    std::optional<QSet<QString>> unitCodes;
};

struct StaffImportResult {
    enum Status {
        Imported,  // rows holds every row of the file (maybe none)
        Refused,   // the file was refused whole: see message
        Cancelled, // the user cancelled the reading
        Unsupported, // the path's ending names no reader
    } status = Unsupported;
    QString message;
    std::vector<StaffImportRow> rows;
    // Rows of the file read (a heading row and empty rows among them), and
    // of those the heading row and the empty rows.
    qint64 rowsRead = 0;
    qint64 headingRows = 0;
    qint64 emptyRows = 0;
};

// What an import tells once it ended: how many rows of the file it read, how
// many people it took and how many rows it refused.
QString importSummary(const QString &file, const StaffImportResult &result);

// Reads the file. `progress` gets the percentage read now and then and
// cancels the import by returning false.
StaffImportResult importStaffFile(const QString &path, const ImportScope &scope,
                                  const std::function<bool(int percent)> &progress = {});

} // namespace registers
