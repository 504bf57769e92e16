#include "platform/report/Report.h"

#include "platform/report/PrintService.h"
#include "platform/report/Renderer.h"
#include "platform/report/Units.h"

#include <QDir>
#include <QRectF>
#include <algorithm>
#include <cmath>

namespace rpt {

Report::Report() = default;

Report::Report(ReportDef def, std::shared_ptr<const RowSource> rows) : m_def(std::move(def)), m_rows(std::move(rows)) {}

QString Report::pictureFolder() const
{
    return m_pictureFolder.isEmpty() ? QDir::currentPath() : m_pictureFolder;
}

QPageLayout Report::pageLayout() const
{
    QPageLayout layout = PrintService::instance().pageLayout();
    if (m_def.pageSize)
        layout.setPageSize(*m_def.pageSize);
    if (m_def.orientation)
        layout.setOrientation(*m_def.orientation);
    layout.setMode(QPageLayout::FullPageMode);
    layout.setMargins(QMarginsF(0, 0, 0, 0));
    return layout;
}

QSizeF Report::pageSizeInUnits() const
{
    const QSizeF mm = pageLayout().fullRect(QPageLayout::Millimeter).size();
    return {mm.width() * unitsPerMmX(m_def.unit), mm.height() * unitsPerMmY(m_def.unit)};
}

Layout Report::layout() const
{
    return Layout(std::make_shared<const ReportDef>(m_def), m_rows, pageSizeInUnits());
}

void growRowsToFit(Report &report, const QStringList &columns)
{
    growRowsToFit(report, columns, LegiblePoints);
}

void growRowsToFit(Report &report, const QStringList &columns, double points)
{
    const auto rows = report.rows();
    ReportDef &d = report.def();
    const double perPointX = unitsPerInchX(d.unit) / 72.0;
    const double perPointY = unitsPerInchY(d.unit) / 72.0;
    int grow = 0;
    int foot = 0; // the lowest bottom of a cell that grows
    for (const QString &name : columns) {
        Object &o = report.object(name);
        o.fit = true;
        const int column = rows ? rows->column(o.column) : -1;
        if (column < 0)
            continue;
        // Characters as wide as a CJK one, the rest (digits, Latin) at most
        // six tenths of it, set at the size asked for, any character
        // beginning a line, within the insets of a ruled cell.
        const bool ruled = o.border != Border::None && o.border != Border::Underline;
        const double across = o.width - (ruled ? 28 : 0);
        const double em = points * perPointX;
        int lines = 1;
        for (int r = 0; r < rows->rowCount(); ++r) {
            // The text the cell shows: the source's own where the object
            // has no rule of its own (a grid's drop-down names).
            const std::optional<QString> shown = o.codes.empty() && !o.lookup && o.format.isEmpty()
                                                     ? rows->displayText(r, column)
                                                     : std::nullopt;
            const QList<uint> text = (shown ? *shown : rows->value(r, column).toString()).trimmed().toUcs4();
            int n = 1;
            double w = 0;
            for (const uint c : text) {
                const double advance = (c >= 0x2E80 ? 1.0 : 0.6) * em;
                if (w + advance > across && w > 0) {
                    ++n;
                    w = 0;
                }
                w += advance;
            }
            lines = std::max(lines, n);
        }
        if (lines <= 1)
            continue;
        // A line of small print is 1.5 of its size high.
        const int height = int(std::ceil(lines * 1.5 * points * perPointY)) + 4;
        if (height > o.height) {
            grow = std::max(grow, height - o.height);
            foot = std::max(foot, o.y + o.height);
        }
    }
    if (grow <= 0)
        return;
    d.detail.height += grow;
    // What reaches the grown cells' foot (within the gap rows keep between
    // them) grows with them; what stands below them (the next lines of a
    // row of several) moves down.
    for (Object &o : d.detail.objects) {
        if (o.top() >= foot) {
            o.y += grow;
            if (o.type == ObjectType::Line)
                o.y2 += grow;
        } else if (o.type != ObjectType::Line && o.y + o.height >= foot - 12) {
            o.height += grow;
        }
    }
}

} // namespace rpt
