#include "platform/report/PrintGrid.h"

#include "platform/grid/Grid.h"
#include "platform/report/GridRows.h"
#include "platform/report/PrintService.h"

#include <QFontMetricsF>
#include <QRectF>

namespace rpt {

namespace {

constexpr int HeaderHeight = 100, RowHeight = 84, FooterHeight = 100;
constexpr double UnitsPerPixel = kLayoutPerInchX / 96.0; // grid widths are screen pixels

// The shown width of a column, in layout units.
int widthOf(int pixels, const QString &header, int size)
{
    if (pixels <= 0) {
        const QFontMetricsF fm(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
        const double byHeader = fm.horizontalAdvance(header) + 16;
        const double bySize = std::min(size > 0 ? size : 10, 40) * fm.averageCharWidth() + 8;
        pixels = int(std::clamp(std::max(byHeader, bySize), 48.0, 400.0));
    }
    return int(pixels * UnitsPerPixel);
}

struct Field {
    QString name, header, textColor, background;
    int width;
    Qt::Alignment alignment;
};

} // namespace

Report gridReport(const dw::Grid &grid, const QString &title)
{
    const dw::GridDef &g = grid.def();
    std::vector<Field> fields;
    for (const dw::ColumnDef &c : g.columns)
        if (c.isVisible)
            fields.push_back({c.name, c.headerText, c.textColor.isEmpty() ? g.textColor : c.textColor,
                              c.background.isEmpty() ? g.background : c.background, widthOf(c.width, c.headerText, c.size),
                              c.alignment ? c.alignment : (c.isNumber() ? Qt::AlignRight : Qt::AlignLeft)});
    for (const dw::ComputedDef &c : g.computedFields)
        if (c.isVisible)
            fields.push_back({c.name, c.headerText, c.textColor.isEmpty() ? g.textColor : c.textColor,
                              c.background.isEmpty() ? g.background : c.background, widthOf(c.width, c.headerText, 12),
                              c.alignment ? c.alignment : Qt::AlignRight});

    ReportDef d;
    const Font body{QStringLiteral("Tahoma"), 10, 400};
    int x = 0;
    qsizetype lines = 1; // headers of two lines ("场数/\n天数") make the header taller
    for (const Field &f : fields)
        lines = std::max(lines, f.header.count(QLatin1Char('\n')) + 1);
    const int headerHeight = HeaderHeight + int(lines - 1) * 66;
    d.header.height = headerHeight;
    d.detail.height = RowHeight;
    for (const Field &f : fields) {
        d.header.text(f.name + QStringLiteral("_t"), f.header, x, 0, f.width, headerHeight)
            .withFont(body).bold().center().box().fill(QColor(240, 240, 240));
        Object &o = d.detail.column(f.name, x, 0, f.width, RowHeight).withFont(body).box();
        o.alignment = f.alignment;
        o.colorExpr = f.textColor;
        o.backgroundExpr = f.background;
        x += f.width;
    }
    const int width = std::max(x, 1);

    // The summary line: each field under its column, or under the first one.
    if (!g.summary.empty()) {
        d.summary.height = RowHeight;
        int i = 0;
        for (const dw::SummaryDef &s : g.summary) {
            if (!s.isVisible)
                continue;
            const Object *under = s.column.isEmpty() ? nullptr : d.find(s.column);
            const int sx = under ? under->x : 0;
            const int sw = under ? std::max(under->width, width - under->x) : width;
            Object &o = d.summary.text(QStringLiteral("summary_%1").arg(++i), grid.summaryText(s.name), sx, 0, sw, RowHeight)
                            .withFont(body).bold();
            if (s.color >= 0)
                o.color = QColor(int(s.color & 0xFF), int((s.color >> 8) & 0xFF), int((s.color >> 16) & 0xFF));
        }
    }
    d.footer.height = FooterHeight;
    d.footer.compute(QStringLiteral("page_1"), QStringLiteral("'第 ' + page() + ' 页，共 ' + pageCount() + ' 页'"), 0, 12,
                     width, 76).withFont(body).center();

    // Upright when the columns fit across the printer's paper, else landscape.
    const QPageLayout printer = PrintService::instance().pageLayout();
    const QSizeF mm = printer.pageSize().size(QPageSize::Millimeter);
    const double upright = std::min(mm.width(), mm.height()) * unitsPerMmX(Unit::Layout) - d.marginLeft - d.marginRight;
    d.orientation = width > upright ? QPageLayout::Landscape : QPageLayout::Portrait;

    Report r(std::move(d), std::make_shared<GridRows>(grid));
    r.setTitle(title.isEmpty() ? (g.title.isEmpty() ? g.name : g.title) : title);
    return r;
}

PrintResult printGrid(const dw::Grid &grid, const PrintOptions &options, const QString &title)
{
    return print(gridReport(grid, title), options);
}

bool printGridToPdf(const dw::Grid &grid, const QString &path, QString *error)
{
    return writePdf(gridReport(grid), path, error);
}

} // namespace rpt
