/*
 * Turns a grid's band layout into a paged Report. bandReport() measures the bands, lets fitPaper()
 * choose how the paper lies, then has addObjects() carry the objects of each band over to the
 * matching band of a ReportDef, and adds the page number as footer. Labels and summaries become
 * fixed texts while the report is built; columns stay bound by name and take their values from the
 * GridRows given to the Report.
 */
#include "platform/report/PrintBands.h"

#include "platform/grid/DisplayFormat.h"
#include "platform/grid/Grid.h"
#include "platform/grid/WindowsColour.h"
#include "platform/report/GridRows.h"
#include "platform/report/PrintGrid.h"

#include <algorithm>

namespace rpt {

namespace {

// In layout units. The page number takes y 12 to 88 (height 76), which leaves 12 free above and
// below it.
constexpr int FooterHeight = 100;
constexpr int RulePen = 5;

// The alignment a band column takes when the layout gives none: the column's
// own, else numbers right and text left.
Qt::Alignment columnAlignment(const dw::Grid &grid, const dw::BandObject &o)
{
    // Only the horizontal flags count: a layout that gives just a vertical one falls through to
    // the column's own alignment.
    if (o.align & Qt::AlignHorizontal_Mask)
        return o.align & Qt::AlignHorizontal_Mask;
    if (const dw::ColumnDef *c = grid.def().column(o.name)) {
        if (c->alignment & Qt::AlignHorizontal_Mask)
            return c->alignment & Qt::AlignHorizontal_Mask;
        // A number shown through codes or a drop-down grid reads as text, so it goes left. So does
        // a name for which the grid definition has no column.
        if (c->isNumber() && c->edit.codes.empty() && c->edit.kind != dw::EditKind::DropDownGrid)
            return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

void addObjects(Band &band, const std::vector<dw::BandObject> &objects, const dw::Grid &grid, const Font &body)
{
    const dw::GridDef &g = grid.def();
    for (const dw::BandObject &b : objects) {
        const QRect &r = b.rect;
        Object *o = nullptr;
        switch (b.kind) {
        case dw::BandObject::Kind::Line:
            // The rectangle's height is not used, so the rule is horizontal: x 10, y 40, width 200
            // runs from (10, 40) to (210, 40).
            o = &band.line(b.name, r.x(), r.y(), r.x() + r.width(), r.y(), RulePen);
            break;
        case dw::BandObject::Kind::Text:
            o = &band.text(b.name, b.text, r.x(), r.y(), r.width(), r.height()).withFont(body);
            o->alignment = b.align & Qt::AlignHorizontal_Mask ? b.align & Qt::AlignHorizontal_Mask : Qt::AlignLeft;
            if (b.raised)
                o->box(Border::Raised).fill(QColor(240, 240, 240));
            break;
        case dw::BandObject::Kind::Summary: {
            // The value over the rows in view as the grid formats it.
            QString shown;
            // Names match whatever their case; without a match the text stays empty. The value is
            // read now, so a later one needs a new report.
            for (const dw::SummaryDef &s : g.summary)
                if (s.name.compare(b.name, Qt::CaseInsensitive) == 0)
                    shown = dw::DisplayFormat(s.format).text(grid.summaryValue(s.name));
            o = &band.text(b.name, shown, r.x(), r.y(), r.width(), r.height()).withFont(body);
            o->alignment = b.align & Qt::AlignHorizontal_Mask ? b.align & Qt::AlignHorizontal_Mask : Qt::AlignLeft;
            break;
        }
        case dw::BandObject::Kind::Column: {
            // A value longer than its cell goes smaller, over the lines the
            // cell holds, rather than cut.
            o = &band.column(b.name, r.x(), r.y(), r.width(), r.height()).withFont(body).fitted();
            o->alignment = columnAlignment(grid, b);
            // A negative colour means that the layout gives none: the column's colour expression
            // applies, else the grid's. From 0 up, the fixed colour set after the switch is used
            // and no expression is set here.
            if (b.colour < 0) {
                const dw::ColumnDef *c = g.column(b.name);
                o->colorExpr = c && !c->textColor.isEmpty() ? c->textColor : g.textColor;
            }
            break;
        }
        }
        o->bold(b.bold);
        if (b.colour >= 0)
            o->color = dw::colourFromNumber(b.colour);
        o->visible = b.visible;
    }
}

// Where the visible objects end, 0 when there are none. An object at x 300, width 120 gives 420; a
// hidden one further right does not turn the paper.
int rightEnd(const std::vector<dw::BandObject> &objects)
{
    int right = 0;
    for (const dw::BandObject &o : objects)
        if (o.visible)
            right = std::max(right, o.rect.x() + o.rect.width());
    return right;
}

} // namespace

Report bandReport(const dw::Grid &grid, const dw::BandLayout &bands, const QString &title)
{
    const dw::GridDef &g = grid.def();
    ReportDef d;
    const int width = std::max({rightEnd(bands.header), rightEnd(bands.detail), rightEnd(bands.summary), 1});
    const double room = fitPaper(d, width);

    const Font body{QStringLiteral("Tahoma"), 10, 400};
    d.header.height = bands.headerHeight;
    d.detail.height = bands.detailHeight;
    d.summary.height = bands.summaryHeight;
    // The row's background across the whole band, as the screen fills it:
    // the background of the band's first column.
    for (const dw::BandObject &b : bands.detail)
        if (b.kind == dw::BandObject::Kind::Column) {
            // Only the first column listed is asked, hidden or not: the break ends the search even
            // when there is no background. The rectangle is added before addObjects() runs, so it
            // stands ahead of the band's own objects.
            const dw::ColumnDef *c = g.column(b.name);
            const QString fill = c && !c->background.isEmpty() ? c->background : g.background;
            if (!fill.isEmpty())
                d.detail.rect(QStringLiteral("band_fill"), 0, 0, width, bands.detailHeight).box(Border::None).fillIf(fill);
            break;
        }
    addObjects(d.header, bands.header, grid, body);
    addObjects(d.detail, bands.detail, grid, body);
    addObjects(d.summary, bands.summary, grid, body);
    d.footer.height = FooterHeight;
    // Centred over the room fitPaper() returned, not over the bands, so narrow bands do not pull
    // it to the left.
    d.footer.compute(QStringLiteral("page_1"), QStringLiteral("'第 ' + page() + ' 页，共 ' + pageCount() + ' 页'"), 0, 12,
                     int(room), 76).withFont(body).center();

    auto rows = std::make_shared<GridRows>(grid);
    rows->dropCurrentRow(); // the screen's current-row colour stays on the screen
    Report r(std::move(d), rows);
    r.setTitle(title.isEmpty() ? (g.title.isEmpty() ? g.name : g.title) : title);
    return r;
}

} // namespace rpt
