/*
 * Draws every page of a report into a PDF in memory and collects faults in what was drawn. The
 * Renderer tells a watcher what it shows; the watcher tests each object or text on its own and
 * gathers the page's texts and rules. After each page endPage() compares the texts with one
 * another and with the rules, then empties both lists. Columns that the rows lack are looked up
 * beforehand from the definition. describe() turns the faults into lines to read.
 */
#include "platform/report/LayoutCheck.h"

#include "platform/report/Renderer.h"

#include <QBuffer>
#include <algorithm>
#include <QPainter>
#include <QPdfWriter>

namespace rpt {

namespace {

// Less than this (in the report's unit, both ways) is not an overlap or an
// overhang: glyphs that touch, rounding.
constexpr double Slack = 1.0;

bool overlaps(const QRectF &a, const QRectF &b)
{
    // Both sides must exceed Slack: texts that share a strip 30 wide and 0.8 high only touch.
    const QRectF i = a.intersected(b);
    return i.width() > Slack && i.height() > Slack;
}

// An object without a name goes by its column; a text that belongs to no object gets an empty
// name.
QString nameOf(const Object *o)
{
    if (!o)
        return {};
    return o->name.isEmpty() ? o->column : o->name;
}

// Whether a rule drawn from end to end over `rule` (a line's box, or one
// edge of a bordered box) runs through the glyphs in `ink`.
bool crosses(const QRectF &rule, const QRectF &ink)
{
    // A rule may have no height at all, and intersected() returns an empty rectangle for such a
    // box, so the edges are compared by hand. For ink from 10 to 20 a rule at 15 crosses and one
    // at 10.5 does not, as it must lie between 11 and 19.
    if (rule.height() <= Slack) { // across
        const double y = rule.center().y();
        return y > ink.top() + Slack && y < ink.bottom() - Slack &&
               std::min(rule.right(), ink.right()) - std::max(rule.left(), ink.left()) > Slack;
    }
    if (rule.width() <= Slack) { // down
        const double x = rule.center().x();
        return x > ink.left() + Slack && x < ink.right() - Slack &&
               std::min(rule.bottom(), ink.bottom()) - std::max(rule.top(), ink.top()) > Slack;
    }
    return false; // slanting lines are drawings, not rules
}

// The rules an object draws: a line, or the edges of its border.
void rulesOf(const ShownObject &s, std::vector<std::pair<QRectF, const Object *>> &out)
{
    const Object &o = *s.object;
    const QRectF &b = s.box;
    if (o.type == ObjectType::Line) {
        out.emplace_back(b, &o);
        return;
    }
    if (o.border == Border::None)
        return;
    // Each edge becomes a box without height or width, which crosses() takes as a rule across or
    // down. An underline has the bottom edge only, other borders have all four.
    out.emplace_back(QRectF(b.bottomLeft(), b.bottomRight()), &o);
    if (o.border == Border::Underline)
        return;
    out.emplace_back(QRectF(b.topLeft(), b.topRight()), &o);
    out.emplace_back(QRectF(b.topLeft(), b.bottomLeft()), &o);
    out.emplace_back(QRectF(b.topRight(), b.bottomRight()), &o);
}

LayoutFault fault(LayoutFault::Kind kind, const ShownObject &s, const QRectF &where)
{
    LayoutFault f;
    f.kind = kind;
    f.page = s.page + 1;
    f.object = nameOf(s.object);
    f.text = s.text;
    f.where = where;
    return f;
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
    // The paper grown by Slack on each side: a width of 210 accepts -1 to 211.
    const QRectF paper(QPointF(-Slack, -Slack), QSizeF(size.width() + 2 * Slack, size.height() + 2 * Slack));

    std::vector<LayoutFault> faults;
    // Columns the rows lack, once for each object.
    const Flow &flow = layout.flow();
    layout.def().forEachBand([&](const Band &band, BandKind, int) {
        for (const Object &o : band.objects)
            if ((o.type == ObjectType::Column || (o.type == ObjectType::Picture && !o.column.isEmpty())) && o.visible &&
                o.x >= 0 && flow.rows().column(o.column) < 0) {
                LayoutFault f;
                f.kind = LayoutFault::NoColumn;
                f.object = nameOf(&o);
                f.text = o.column;
                faults.push_back(f);
            }
    });

    std::vector<ShownObject> page; // the texts of the page being drawn
    std::vector<std::pair<QRectF, const Object *>> rules; // and its rules
    const auto endPage = [&] {
        for (size_t i = 0; i < page.size(); ++i) {
            // Starting at i + 1 reports each pair once and keeps a text from being compared with
            // itself.
            for (size_t j = i + 1; j < page.size(); ++j)
                if (overlaps(page[i].ink, page[j].ink))
                    faults.push_back({LayoutFault::Overlap, page[i].page + 1, nameOf(page[i].object), page[i].text,
                                      page[i].ink, 0, nameOf(page[j].object), page[j].text, page[j].ink});
            for (const auto &[rule, by] : rules)
                if (crosses(rule, page[i].ink)) {
                    LayoutFault f = fault(LayoutFault::OverRule, page[i], page[i].ink);
                    f.other = nameOf(by);
                    f.otherWhere = rule;
                    faults.push_back(f);
                    // One crossing is enough: a text that lies over several rules gives a single
                    // fault.
                    break;
                }
        }
        page.clear();
        rules.clear();
    };

    // Nothing reads the PDF bytes; they are there to give the renderer a paint device with the
    // report's page layout and the wanted resolution.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    writer.setResolution(resolution);
    writer.setPageLayout(report.pageLayout());
    QPainter painter(&writer);
    Renderer renderer(layout, report.pictureFolder());
    renderer.setWatcher([&](const ShownObject &s) {
        const bool text = !s.text.isEmpty();
        // Text is judged by its glyphs, since its box may be larger than what is drawn; anything
        // else is judged by its box.
        const QRectF &area = text ? s.ink : s.box;
        if (area.left() < paper.left() || area.right() > paper.right() || area.top() < paper.top()
            || area.bottom() > paper.bottom())
            faults.push_back(fault(LayoutFault::OffPaper, s, area));
        if (!text) {
            rulesOf(s, rules);
            return;
        }
        if (s.cut)
            faults.push_back(fault(LayoutFault::Cut, s, s.box));
        if (!s.missing.isEmpty()) {
            LayoutFault f = fault(LayoutFault::NoGlyph, s, s.ink);
            f.missing = s.missing;
            faults.push_back(f);
        }
        // Sizes of 0 or less are not tested, and 0.01 allows for rounding: with a least size of 6,
        // 5.995 passes and 5.9 is a fault.
        if (s.points > 0 && s.points < (s.object ? leastPoints(*s.object) : LegiblePoints) - 0.01) {
            LayoutFault f = fault(LayoutFault::Small, s, s.ink);
            f.points = s.points;
            faults.push_back(f);
        }
        // A text without ink, such as one of blanks, can neither overlap another nor be crossed.
        if (!s.ink.isEmpty())
            page.push_back(s);
    });
    for (int i = 0; i < layout.pageCount(); ++i) {
        // The painter already stands on a first page; a newPage() before it would leave a blank
        // sheet in front.
        if (i > 0)
            writer.newPage();
        renderer.drawPage(painter, i);
        // This must follow each page, as texts at the same place on different pages do not meet.
        endPage();
    }
    painter.end();
    return faults;
}

QString describe(const std::vector<LayoutFault> &faults, int most)
{
    QStringList lines;
    for (const LayoutFault &f : faults) {
        // With 12 faults and a limit of 10, ten lines are followed by one that counts 2 more.
        if (int(lines.size()) >= most) {
            lines << QStringLiteral("… and %1 more").arg(qsizetype(faults.size()) - most);
            break;
        }
        switch (f.kind) {
        case LayoutFault::OffPaper:
            // The strings go in with a single arg() call, so a percent sign and digit in the
            // report's own text is not taken for a place marker.
            lines << QStringLiteral("page %1: %2 \"%3\" at %4 lies outside the paper")
                         .arg(f.page).arg(f.object, f.text, rect(f.where));
            break;
        case LayoutFault::Cut:
            lines << QStringLiteral("page %1: %2 \"%3\" is cut by its box %4").arg(f.page).arg(f.object, f.text, rect(f.where));
            break;
        case LayoutFault::Small:
            lines << QStringLiteral("page %1: %2 \"%3\" at %4 is set at %5 pt, too small to read")
                         .arg(f.page)
                         .arg(f.object, f.text, rect(f.where))
                         .arg(f.points, 0, 'f', 1);
            break;
        case LayoutFault::OverRule:
            lines << QStringLiteral("page %1: %2 \"%3\" at %4 is crossed by the rule %5 at %6")
                         .arg(f.page)
                         .arg(f.object, f.text, rect(f.where), f.other, rect(f.otherWhere));
            break;
        case LayoutFault::NoColumn:
            // This fault comes from the definition and not from a drawn page, so it names no page.
            lines
                << QStringLiteral("%1 shows the column %2, which its rows lack: it prints empty").arg(f.object, f.text);
            break;
        case LayoutFault::NoGlyph: {
            QStringList codes;
            // toUcs4() joins surrogate pairs, so a character beyond the basic plane shows as one
            // code such as U+20000; shorter codes are padded to four digits.
            for (const char32_t c : f.missing.toUcs4())
                codes << QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
            lines << QStringLiteral("page %1: %2 \"%3\" at %4 has %5, which no installed font draws")
                         .arg(f.page)
                         .arg(f.object, f.text, rect(f.where), codes.join(QStringLiteral(", ")));
            break;
        }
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
