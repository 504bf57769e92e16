#include "platform/report/LayoutCheck.h"

#include "platform/report/Renderer.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

namespace rpt {

namespace {

// Less than this (in the report's unit, both ways) is not an overlap or an
// overhang: glyphs that touch, rounding.
constexpr double Slack = 1.0;

bool overlaps(const QRectF &a, const QRectF &b)
{
    const QRectF i = a.intersected(b);
    return i.width() > Slack && i.height() > Slack;
}

QString nameOf(const Object *o)
{
    if (!o)
        return {};
    return o->name.isEmpty() ? o->column : o->name;
}

QString rect(const QRectF &r)
{
    return QStringLiteral("(%1, %2)-(%3, %4)")
        .arg(qRound(r.left()))
        .arg(qRound(r.top()))
        .arg(qRound(r.right()))
        .arg(qRound(r.bottom()));
}

} // namespace

std::vector<LayoutFault> checkLayout(const Report &report, int resolution)
{
    const Layout layout = report.layout();
    const QSizeF size = layout.pageSize();
    const QRectF paper(QPointF(-Slack, -Slack), QSizeF(size.width() + 2 * Slack, size.height() + 2 * Slack));

    std::vector<LayoutFault> faults;
    std::vector<ShownObject> page; // the texts of the page being drawn
    const auto endPage = [&] {
        for (size_t i = 0; i < page.size(); ++i)
            for (size_t j = i + 1; j < page.size(); ++j)
                if (overlaps(page[i].ink, page[j].ink))
                    faults.push_back({LayoutFault::Overlap, page[i].page + 1, nameOf(page[i].object), page[i].text,
                                      page[i].ink, nameOf(page[j].object), page[j].text, page[j].ink});
        page.clear();
    };

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    writer.setResolution(resolution);
    writer.setPageLayout(report.pageLayout());
    QPainter painter(&writer);
    Renderer renderer(layout, report.pictureFolder());
    renderer.setWatcher([&](const ShownObject &s) {
        const bool text = !s.text.isEmpty();
        const QRectF &area = text ? s.ink : s.box;
        if (area.left() < paper.left() || area.right() > paper.right() || area.top() < paper.top()
            || area.bottom() > paper.bottom())
            faults.push_back({LayoutFault::OffPaper, s.page + 1, nameOf(s.object), s.text, area, {}, {}, {}});
        if (!text)
            return;
        if (s.cut)
            faults.push_back({LayoutFault::Cut, s.page + 1, nameOf(s.object), s.text, s.box, {}, {}, {}});
        if (!s.ink.isEmpty())
            page.push_back(s);
    });
    for (int i = 0; i < layout.pageCount(); ++i) {
        if (i > 0)
            writer.newPage();
        renderer.drawPage(painter, i);
        endPage();
    }
    painter.end();
    return faults;
}

QString describe(const std::vector<LayoutFault> &faults, int most)
{
    QStringList lines;
    for (const LayoutFault &f : faults) {
        if (int(lines.size()) >= most) {
            lines << QStringLiteral("… and %1 more").arg(qsizetype(faults.size()) - most);
            break;
        }
        switch (f.kind) {
        case LayoutFault::OffPaper:
            lines << QStringLiteral("page %1: %2 \"%3\" at %4 lies outside the paper")
                         .arg(f.page).arg(f.object, f.text, rect(f.where));
            break;
        case LayoutFault::Cut:
            lines << QStringLiteral("page %1: %2 \"%3\" is cut by its box %4").arg(f.page).arg(f.object, f.text, rect(f.where));
            break;
        case LayoutFault::Overlap:
            lines << QStringLiteral("page %1: %2 \"%3\" at %4 overlaps %5 \"%6\" at %7")
                         .arg(f.page)
                         .arg(f.object, f.text, rect(f.where), f.other, f.otherText, rect(f.otherWhere));
            break;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace rpt
