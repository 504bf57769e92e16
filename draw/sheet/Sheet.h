#pragma once
// The draw registration sheet of a site, "监考员抽签登记表": one line per
// invigilator group with its number, the names of its members 甲, 乙 and 丙
// and its room in every session whose rooms were drawn. The print lays it out
// for the data at hand: the third member's column only where the first group
// has one, the columns of the drawn sessions packed from the left, and the
// title block fitted to the width used.
#include "draw/marks/SessionMarks.h"

#include "platform/grid/GridDef.h"
#include "platform/report/Printing.h"
#include "platform/report/Report.h"
#include "platform/report/ReportDef.h"

#include <QString>
#include <array>
#include <vector>

class QDialog;
class QWidget;

namespace dw {
class Grid;
}

namespace draw::sheet {

// The sheet's rows (ks_id, gzdwdm, fz, y_xm, y_xm2, y_xm3, kc1 … kc10) for an
// exam number and a site code, twice each: the draw's marks as stored, one
// line per group. The export of the archived draws writes the same rows.
dw::GridDef d_jky_cqdjb();
// The sheet's print layout as designed, before a print lays it out.
rpt::ReportDef cqdjbLayout();

inline constexpr int StartWithoutThird = 859;
inline constexpr int StartWithThird = 1184;
inline constexpr int Pitch = 256;

// Where a print puts the sheet's objects. A sheet wider than A4 upright
// prints on A4 lying on its side. The title and the exam name (in brackets
// that stand beside it however long it is) are centred over the sheet, or
// across the upright page where the sheet is narrower; the page label keeps
// right of the print date.
struct Plan {
    bool third = false; // the third member's column is shown
    std::array<bool, marks::Sessions> shown{};
    std::array<int, marks::Sessions> x{}; // x of each session's column and heading
    int width = 0;                         // W: the width of the laid-out sheet
    int page_1 = 0;                        // x of the page label
    int title = 0;                         // width of the title and the exam name line
    bool landscape = false;                // the sheet is wider than A4 standing upright
};

// The plan for the rows' marks (in row order) when the first row's third name
// is `firstThird`: a session shows when a row holds a room in it (a mark above
// 0 other than 999).
Plan plan(const QString &firstThird, const std::vector<std::array<marks::Mark, marks::Sessions>> &rows);
void apply(rpt::ReportDef &def, const Plan &p);
// Gives the members' columns the room the page leaves beside the laid-out
// sheet (up to a whole name of 16 at full size each; the session columns,
// rules and title block move with them) and makes the rows tall enough for
// the longest member name at a readable size; rows stay one line high while
// every name fits on one.
void fitNames(rpt::Report &sheet);

// Which marks the sheet prints: a current exam's undrawn -1 as 0, an archived
// exam's marks as stored.
enum class Marks { Current, Archived };

// Reads the sheet of `site` in exam `ksId` into `grid` (d_jky_cqdjb), turns a
// current exam's -1 into 0 and sorts the lines by group. False after a
// database error (the grid's connection holds it).
bool load(dw::Grid &grid, qint64 ksId, const QString &site, Marks kind);

enum class Outcome { Printed, SavedAsPdf, Cancelled, Failed, NoRows, Refused, DatabaseError };

// Prints the sheet of the site of the exam straight to the application's
// printer (a PDF file the operator names when there is none). A site without
// groups prints nothing and says nothing; a unit user is told that only the
// own site's sheet prints.
Outcome printSheet(QWidget *parent, const QString &ksbh, const QString &kddm, Marks kind = Marks::Current);
// The same sheet in print preview, in a window of its own with a print button
// (print dialog: printer, copies, pages); nullptr where nothing prints.
QDialog *previewSheet(QWidget *parent, const QString &ksbh, const QString &kddm, Marks kind = Marks::Current);

} // namespace draw::sheet
