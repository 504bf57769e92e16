#include "platform/report/Report.h"

#include "platform/report/PrintService.h"

#include <QDir>
#include <QRectF>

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

} // namespace rpt
