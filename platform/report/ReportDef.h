#pragma once
// A report definition: paper, margins, bands and the objects in them. It is a
// plain value: windows build one in a function (a few dozen lines), hand it to
// an rpt::Report with its rows, and move, hide or restyle objects at run time
// through the same public members.
//
//   rpt::ReportDef d;
//   d.pageSize = QPageSize(QPageSize::A4);
//   d.header.height = 200;
//   d.header.text("t_bt", "监考员抽签登记表", 14, 16, 2958, 144).points(20).bold().center();
//   d.detail.height = 88;
//   d.detail.column("fz", 14, 4, 192, 76).center();
//   d.detail.column("kc1", 1184, 4, 251, 76).right().withFormat("#### ");
//   d.footer.height = 100;
//   d.footer.compute("page_1", "'第 ' + page() + '页，共 ' + pageCount() + '页'", 2245, 12, 750, 84).right();
//
// Positions are in the definition's unit (Units.h) from the top-left corner
// of the band; an object whose x is negative is not drawn (windows hide
// columns by moving them to x -1000). Expressions (computed fields,
// visibility, colours, nested report arguments) are in the grid engine's
// expression language, with page() and pageCount() added.
#include "platform/report/Units.h"

#include <QByteArray>
#include <QColor>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace dw {
class Value;
}

namespace rpt {

class RowSource;
struct ReportDef;

enum class ObjectType : unsigned char {
    Text,      // a fixed text
    Column,    // the value of a column of the row
    Compute,   // the value of an expression
    Line,      // from (x, y) to (x2, y2)
    Rectangle, // a box, filled with the background colour when it has one
    Picture,   // an image from a file named by a column or by `file`, or from `image` bytes
    Report,    // a nested report with rows of its own
};

enum class Border : unsigned char { None, Box, Underline, Lowered, Raised };

struct Font {
    QString face = QStringLiteral("Tahoma");
    double points = 12;
    int weight = 400; // 400 normal, 700 bold
    bool italic = false;
    bool underline = false;

    friend bool operator==(const Font &, const Font &) = default;
};

// Rows of a nested report, from the values of its arguments on the parent row.
using NestedRows = std::function<std::shared_ptr<const RowSource>(const std::vector<dw::Value> &arguments)>;

struct Nested {
    std::shared_ptr<const ReportDef> def; // its bands; page header, footer and paper are not used
    QStringList arguments;                // expressions evaluated on the parent row
    NestedRows rows;
};

struct Object {
    ObjectType type = ObjectType::Text;
    QString name;
    int x = 0, y = 0, width = 0, height = 0;
    int x2 = 0, y2 = 0; // lines: the end point

    QString text;       // Text
    QString column;     // Column, Picture: the column read
    QString expression; // Compute

    Font font;
    Qt::Alignment alignment = Qt::AlignLeft; // across; Qt::AlignTop sets texts at the box's top, not its middle
    QColor color = Qt::black;
    QColor background; // invalid: transparent
    Border border = Border::None;
    int penWidth = 1; // lines, rectangles and borders, in x units

    // A text wider than its box is set smaller, over as many lines as the
    // box holds (any character may begin a line), down to half its size but
    // not below a legible size (LegiblePoints, Renderer.h), rather than cut at the box;
    // where the font's line spacing leaves too few lines, they stand closer.
    bool fit = false;
    // With fit: the most lines the text takes (0: as many as the box holds);
    // 1 keeps a number or total on its line, only smaller.
    int fitLines = 0;
    // With fit: the least size the text may be set at, for a box whose size
    // a rule fixes (rows that set the rows per column) where the longest
    // values hold only smaller than the legible size; never below
    // SmallestPoints (Renderer.h). 0: LegiblePoints.
    double leastPoints = 0;

    bool visible = true;
    // Expressions read per row; empty means the fixed value above. A colour
    // expression yields a colour number (red + 256 x green + 65536 x blue);
    // a visibility expression is true or nonzero to show the object.
    QString visibleExpr, colorExpr, backgroundExpr;

    QString format;                                 // display format; empty: [general]
    // Texts around what a column or computed field shows (brackets around
    // an exam name): they stand beside the value however long it is.
    QString prefix, suffix;
    std::vector<std::pair<QString, QString>> codes; // code table: stored value (as text) -> shown text
    std::function<QString(const dw::Value &)> lookup; // code -> name from a list; used when `codes` is empty

    QString tip; // shown while the mouse rests on the object in a preview

    QString file;     // Picture: a fixed file
    QByteArray image; // Picture: fixed image bytes

    Nested nested; // Report

    // Chained setters for definitions.
    Object &at(int x, int y, int width, int height);
    Object &left() { alignment = (alignment & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft; return *this; }
    Object &center() { alignment = (alignment & ~Qt::AlignHorizontal_Mask) | Qt::AlignHCenter; return *this; }
    Object &right() { alignment = (alignment & ~Qt::AlignHorizontal_Mask) | Qt::AlignRight; return *this; }
    Object &withFont(const Font &f) { font = f; return *this; }
    Object &face(const QString &f) { font.face = f; return *this; }
    Object &points(double p) { font.points = p; return *this; }
    Object &bold(bool on = true) { font.weight = on ? 700 : 400; return *this; }
    Object &colour(const QColor &c) { color = c; return *this; }
    Object &fill(const QColor &c) { background = c; return *this; }
    Object &box(Border b = Border::Box) { border = b; return *this; }
    Object &pen(int width) { penWidth = width; return *this; }
    Object &withFormat(const QString &f) { format = f; return *this; }
    Object &withTip(const QString &t) { tip = t; return *this; }
    Object &around(const QString &before, const QString &after) { prefix = before; suffix = after; return *this; }
    Object &withCodes(std::vector<std::pair<QString, QString>> c) { codes = std::move(c); return *this; }
    Object &withLookup(std::function<QString(const dw::Value &)> f) { lookup = std::move(f); return *this; }
    Object &visibleIf(const QString &expr) { visibleExpr = expr; return *this; }
    Object &colourIf(const QString &expr) { colorExpr = expr; return *this; }
    Object &fillIf(const QString &expr) { backgroundExpr = expr; return *this; }
    Object &hidden() { visible = false; return *this; }
    Object &fitted(bool on = true) { fit = on; return *this; }
    // Fitted, and down to `points` where the box holds the text no other way.
    Object &fittedDownTo(double points)
    {
        fit = true;
        leastPoints = points;
        return *this;
    }
    // Fitted on one line: a number too wide for its box is set smaller.
    Object &shrunk()
    {
        fit = true;
        fitLines = 1;
        return *this;
    }

    // Top and bottom of what the object covers (lines: from either end).
    int top() const;
    int bottom() const;
};

struct Band {
    int height = 0;
    std::vector<Object> objects;

    // Adders return the new object for chained setters; a later add may move
    // it, so finish one object before adding the next.
    Object &add(Object o);
    Object &text(const QString &name, const QString &text, int x, int y, int w, int h);
    // The column's object carries the column's name.
    Object &column(const QString &column, int x, int y, int w, int h);
    Object &compute(const QString &name, const QString &expression, int x, int y, int w, int h);
    Object &line(const QString &name, int x1, int y1, int x2, int y2, int penWidth = 1);
    Object &rect(const QString &name, int x, int y, int w, int h);
    // A picture whose file name comes from `column` (relative names are
    // resolved against the report's picture folder).
    Object &picture(const QString &name, const QString &column, int x, int y, int w, int h);
    Object &report(const QString &name, std::shared_ptr<const ReportDef> def, const QStringList &arguments,
                   NestedRows rows, int x, int y, int w, int h);

    bool hasNested() const;
};

struct Group {
    QStringList columns;          // a new group starts where one of these changes
    bool newPage = false;         // each group starts on a new page
    bool resetPageCount = false;  // page() and pageCount() count within the group (implies newPage)
    Band header, trailer;
};

enum class BandKind : unsigned char { Header, GroupHeader, Detail, GroupTrailer, Summary, Footer };

// Part of a panel (ReportDef::panels): the objects whose x lies in [from, to)
// are drawn at x - shift.
struct Span {
    int from = 0, to = 0;
    int shift = 0;
};

struct ReportDef {
    Unit unit = Unit::Layout;
    // Paper; unset parts come from the application's printer set-up.
    std::optional<QPageSize> pageSize;
    std::optional<QPageLayout::Orientation> orientation;
    int marginLeft = 110, marginRight = 110, marginTop = 96, marginBottom = 96;

    // Newspaper columns: rows run down column 1, then column 2, ... then the
    // next page. A width of 0 shares the space between the margins.
    int columns = 1;
    int columnWidth = 0;

    // Bands wider than the paper go out in panels: each page of rows is
    // printed once per panel, panel after panel, before the next page of
    // rows. A panel shows the objects of every band but the page footer whose
    // x lies in one of its spans; the page footer shows on every sheet as it
    // stands, and page() and pageCount() count sheets. None: one sheet per page.
    std::vector<std::vector<Span>> panels;

    Band header;  // top of every page
    Band detail;  // one per row
    Band summary; // once, after the last row
    Band footer;  // bottom of every page
    std::vector<Group> groups; // outermost first; group level 1 is groups[0]

    Group &group(const QStringList &columns);

    // The object of that name in any band; nullptr when there is none.
    Object *find(const QString &name);
    const Object *find(const QString &name) const;
    // As find(), but a missing object is a programming error: throws std::out_of_range.
    Object &object(const QString &name);
    const Object &object(const QString &name) const;

    // Calls f(band, kind, level) for every band, page header first.
    void forEachBand(const std::function<void(const Band &, BandKind, int)> &f) const;
};

} // namespace rpt
