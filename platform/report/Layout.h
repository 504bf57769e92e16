#pragma once
// Pagination: where every band of a report lands, page by page.
//
// Rows flow down the page between the page header and the page footer; with
// newspaper columns they flow down column 1, then column 2, ... then the
// next page. Group headers come before the first row of their group, group
// trailers after its last; a group may start a new page and restart the page
// numbers. The summary follows the last row. A band with nested reports grows
// by their rows, and their rows break across pages like the report's own.
//
// The layout runs in two passes: the first counts the pages (so pageCount()
// is known) and keeps only where each page starts; page(i) lays that page out
// again. Memory does not grow with the number of pages beyond that index.
#include "platform/report/Flow.h"
#include "platform/report/ReportDef.h"
#include "platform/report/RowSource.h"

#include <QSizeF>
#include <memory>
#include <vector>

namespace rpt {

// One band (or one slice of a band around its nested reports) on a page.
struct Placed {
    BandKind kind = BandKind::Detail;
    int level = 0;  // group level, from 1, of group bands
    int row = -1;   // the row: the group's first row for a header, its last for a trailer
    int column = 0; // newspaper column, from 0
    double x = 0, y = 0; // top-left corner on the page, in the report's unit
    double height = 0;
    int depth = 0; // 0 the report itself, 1 a report nested in it ...

    // What to draw: the objects of `band` whose top lies in [from, to), with
    // the band's y `origin` at the placed y.
    const Flow *flow = nullptr;
    const Band *band = nullptr;
    int origin = 0, from = 0, to = 0;
};

struct Page {
    PageInfo info;
    std::vector<Placed> items; // the body, in flow order
    int panel = -1;            // the panel of a definition with panels, from 0
};

class Layout {
public:
    // Lays `def` out over `rows` on pages of `pageSize` (in the definition's unit).
    Layout(std::shared_ptr<const ReportDef> def, std::shared_ptr<const RowSource> rows, QSizeF pageSize);

    const ReportDef &def() const { return m_flow->def(); }
    const Flow &flow() const { return *m_flow; }
    QSizeF pageSize() const { return m_pageSize; }
    // Sheets: the pages of rows times the panels.
    int pageCount() const { return int(m_pages.size()) * m_panels; }
    Page page(int index) const;

    // Body area of every page and the newspaper column pitch.
    double bodyTop() const { return m_bodyTop; }
    double bodyBottom() const { return m_bodyBottom; }
    double columnPitch() const { return m_columnPitch; }
    int columns() const { return m_columns; }

    struct Start; // where a page starts in the flow

private:
    template <class Sink>
    void run(const Start &from, Sink &&sink) const;

    std::shared_ptr<const Flow> m_flow;
    QSizeF m_pageSize;
    double m_bodyTop = 0, m_bodyBottom = 0, m_columnPitch = 0;
    int m_columns = 1;
    int m_panels = 1;
    struct PageStart {
        int row;
        unsigned char stage, level;
        int item;
        int number, count;
    };
    std::vector<PageStart> m_pages;
};

} // namespace rpt
