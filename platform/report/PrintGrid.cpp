#include "platform/report/PrintGrid.h"

#include "platform/grid/Grid.h"
#include "platform/report/GridRows.h"
#include "platform/report/PrintService.h"

#include <QFontMetricsF>
#include <QRectF>
#include <algorithm>
#include <cmath>

namespace rpt {

namespace {

constexpr int HeaderHeight = 100, RowHeight = 84, FooterHeight = 100;
constexpr double UnitsPerPixel = kLayoutPerInchX / 96.0; // grid widths are screen pixels
// The smallest scale a grid shrinks to so that its columns fit the paper:
// 10-point text prints at 7 points, still easily read.
constexpr double MinScale = 0.7;

// The shown width of a column, in layout units: its own, or else as wide as
// its longest heading line and its widest text in view.
int widthOf(const dw::Grid &grid, int column, int pixels, const QString &header, int size)
{
    if (pixels <= 0) {
        const QFontMetricsF fm(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
        double widest = 0;
        for (const QString &line : header.split(QLatin1Char('\n')))
            widest = std::max(widest, fm.horizontalAdvance(line));
        if (grid.rowCount() == 0)
            widest = std::max(widest, std::min(size > 0 ? size : 10, 40) * fm.averageCharWidth());
        // The text of most room (a CJK character counts twice) is measured.
        QString longest;
        qsizetype room = 0;
        for (int r = 1; r <= grid.rowCount(); ++r) {
            const QString text = grid.displayText(r, column);
            qsizetype n = text.size();
            for (const QChar c : text)
                n += c.unicode() >= 0x2E80 ? 1 : 0;
            if (n > room) {
                room = n;
                longest = text;
            }
        }
        widest = std::max(widest, fm.horizontalAdvance(longest));
        pixels = int(std::clamp(widest + 16, 40.0, 400.0));
    }
    return int(pixels * UnitsPerPixel);
}

struct Field {
    QString name, header, textColor, background;
    int width;
    Qt::Alignment alignment;
    bool key = false;
    int x = 0, w = 0; // on paper, scaled
};

// The panels of fields too wide for one sheet: each starts with the key
// fields, then takes the next other fields while they fit.
std::vector<std::vector<Span>> panelsOf(const std::vector<Field> &fields, double room)
{
    std::vector<std::vector<Span>> panels;
    std::vector<Span> keys;
    int keyWidth = 0;
    for (const Field &f : fields)
        if (f.key) {
            keys.push_back({f.x, f.x + f.w, f.x - keyWidth});
            keyWidth += f.w;
        }
    size_t next = 0;
    for (;;) {
        while (next < fields.size() && fields[next].key)
            ++next;
        if (next >= fields.size())
            break;
        std::vector<Span> panel = keys;
        int at = keyWidth;
        do {
            const Field &f = fields[next];
            if (!f.key) {
                if (at > keyWidth && at + f.w > room)
                    break;
                panel.push_back({f.x, f.x + f.w, f.x - at});
                at += f.w;
            }
            ++next;
        } while (next < fields.size());
        panels.push_back(std::move(panel));
    }
    if (panels.empty())
        panels.push_back(keys);
    return panels;
}

} // namespace

double fitPaper(ReportDef &d, double width)
{
    const QPageLayout printer = PrintService::instance().pageLayout();
    const QSizeF mm = printer.pageSize().size(QPageSize::Millimeter);
    const double margins = d.marginLeft + d.marginRight;
    const double upright = std::min(mm.width(), mm.height()) * unitsPerMmX(Unit::Layout) - margins;
    const double across = std::max(mm.width(), mm.height()) * unitsPerMmX(Unit::Layout) - margins;
    d.orientation = width > upright ? QPageLayout::Landscape : QPageLayout::Portrait;
    return width > upright ? across : upright;
}

Report gridReport(const dw::Grid &grid, const QString &title)
{
    const dw::GridDef &g = grid.def();
    std::vector<Field> fields;
    int index = 0;
    for (const dw::ColumnDef &c : g.columns) {
        if (c.isVisible)
            fields.push_back({c.name, c.headerText, c.textColor.isEmpty() ? g.textColor : c.textColor,
                              c.background.isEmpty() ? g.background : c.background,
                              widthOf(grid, index, c.width, c.headerText, c.size),
                              c.alignment ? c.alignment : (c.isNumber() ? Qt::AlignRight : Qt::AlignLeft), c.isKey});
        ++index;
    }
    for (const dw::ComputedDef &c : g.computedFields) {
        if (c.isVisible)
            fields.push_back({c.name, c.headerText, c.textColor.isEmpty() ? g.textColor : c.textColor,
                              c.background.isEmpty() ? g.background : c.background,
                              widthOf(grid, index, c.width, c.headerText, 12), c.alignment ? c.alignment : Qt::AlignRight});
        ++index;
    }
    if (!fields.empty() && std::none_of(fields.begin(), fields.end(), [](const Field &f) { return f.key; }))
        fields.front().key = true;

    ReportDef d;
    // The paper: upright when the columns fit across it, else on its side;
    // on its side they shrink to fit, down to MinScale.
    int natural = 0;
    for (const Field &f : fields)
        natural += f.width;
    const double room = fitPaper(d, natural);
    const double scale = natural > room ? std::max(MinScale, room / natural) : 1.0;

    const Font body{QStringLiteral("Tahoma"), 10 * scale, 400};
    int sum = 0;
    for (Field &f : fields) {
        f.x = int(std::lround(sum * scale));
        sum += f.width;
        f.w = int(std::lround(sum * scale)) - f.x;
    }
    const int width = std::max(fields.empty() ? 0 : fields.back().x + fields.back().w, 1);
    qsizetype lines = 1; // headers of two lines ("场数/\n天数") make the header taller
    for (const Field &f : fields)
        lines = std::max(lines, f.header.count(QLatin1Char('\n')) + 1);
    const int headerHeight = int(std::lround((HeaderHeight + int(lines - 1) * 66) * scale));
    const int rowHeight = int(std::lround(RowHeight * scale));
    d.header.height = headerHeight;
    d.detail.height = rowHeight;
    for (const Field &f : fields) {
        d.header.text(f.name + QStringLiteral("_t"), f.header, f.x, 0, f.w, headerHeight)
            .withFont(body).bold().center().box().fill(QColor(240, 240, 240));
        Object &o = d.detail.column(f.name, f.x, 0, f.w, rowHeight).withFont(body).box();
        const dw::ColumnDef *c = g.column(f.name);
        if (c && c->edit.kind == dw::EditKind::CheckBox)
            o.withCodes({{c->edit.onValue, QStringLiteral("√")}, {c->edit.offValue, QStringLiteral("×")}}).center();
        else
            o.alignment = f.alignment;
        // A cell is one line: tabs and line breaks of plain texts print as blanks.
        if (c && c->type == dw::ColumnType::String && c->edit.kind == dw::EditKind::Edit && c->edit.codes.empty()
            && c->format.isEmpty())
            o.withLookup([](const dw::Value &v) {
                QString s = v.toString();
                for (QChar &ch : s)
                    if (ch == u'\n' || ch == u'\r' || ch == u'\t')
                        ch = u' ';
                return s;
            });
        o.colorExpr = f.textColor;
        o.backgroundExpr = f.background;
    }
    if (width > room + 0.5)
        d.panels = panelsOf(fields, room);

    // The summary line: each field under its column, or under the first one.
    if (!g.summary.empty()) {
        d.summary.height = rowHeight;
        int i = 0;
        for (const dw::SummaryDef &s : g.summary) {
            if (!s.isVisible)
                continue;
            const Object *under = s.column.isEmpty() ? nullptr : d.find(s.column);
            const int sx = under ? under->x : 0;
            const int sw = under ? std::max(under->width, width - under->x) : width;
            Object &o = d.summary.text(QStringLiteral("summary_%1").arg(++i), grid.summaryText(s.name), sx, 0, sw, rowHeight)
                            .withFont(body).bold().shrunk();
            if (s.color >= 0)
                o.color = QColor(int(s.color & 0xFF), int((s.color >> 8) & 0xFF), int((s.color >> 16) & 0xFF));
        }
    }
    // The page number, centred on the paper whatever the grid's width.
    d.footer.height = FooterHeight;
    d.footer.compute(QStringLiteral("page_1"), QStringLiteral("'第 ' + page() + ' 页，共 ' + pageCount() + ' 页'"), 0, 12,
                     int(room), 76).withFont({QStringLiteral("Tahoma"), 10, 400}).center();

    auto rows = std::make_shared<GridRows>(grid);
    rows->dropCurrentRow(); // the screen's current-row colour stays on the screen
    Report r(std::move(d), rows);
    r.setTitle(title.isEmpty() ? (g.title.isEmpty() ? g.name : g.title) : title);
    // A value wider than its column goes smaller, over as many lines as the
    // row grows to.
    QStringList texts;
    for (const Object &o : r.def().detail.objects)
        if (o.type == ObjectType::Column && o.codes.empty())
            texts << o.column;
    growRowsToFit(r, texts);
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
