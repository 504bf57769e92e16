/*
 * Breaks a report into pages by walking its bands in order and replaying that walk from a
 * remembered point. nextUnit() steps a Cursor through the rows, expand() turns each band instance
 * into items, cutting the band around nested reports, and Layout::run() stacks the items down
 * columns and pages. run() reports to a sink: the constructor's Counter records where pages start,
 * and page() uses a Collector that keeps the items of one page. Both passes must make the same
 * decisions, since a stored start is a position in that same walk.
 */
#include "platform/report/Layout.h"

#include <algorithm>
#include <climits>

namespace rpt {

namespace {

constexpr double Epsilon = 1e-6;

enum Stage : unsigned char { Headers, Detail, Trailers, SummaryStage, Done };

// A position between two band instances; a copy of it is enough to resume the walk there.
struct Cursor {
    int row = 0;
    unsigned char stage = Headers;
    unsigned char level = 0; // Headers: next header level (0: not begun); Trailers: next trailer level
};

struct BandUnit {
    BandKind kind;
    int level;
    int row;
};

// The next band instance of a flow: group headers, detail and group trailers
// of each row, then the summary.
bool nextUnit(const Flow &f, Cursor &c, BandUnit &u)
{
    const int n = f.levels();
    const int rows = f.rowCount();
    for (;;) {
        switch (c.stage) {
        case Headers:
            // With no rows the walk goes straight to the summary, whose row is then -1.
            if (c.row >= rows) {
                c.stage = SummaryStage;
                continue;
            }
            // Headers begin at the outermost level that breaks and run inwards. With two levels, a
            // row that breaks level 2 gives only header 2; a row that breaks nothing has level 3
            // and goes straight to its detail.
            if (c.level == 0)
                c.level = static_cast<unsigned char>(f.breakLevel(c.row));
            if (c.level <= n) {
                u = {BandKind::GroupHeader, c.level, c.row};
                ++c.level;
                return true;
            }
            c.stage = Detail;
            continue;
        case Detail:
            u = {BandKind::Detail, 0, c.row};
            c.stage = Trailers;
            c.level = static_cast<unsigned char>(n);
            return true;
        case Trailers:
            // Trailers run from the innermost level out to endLevel(): with three levels and an
            // end at level 2, trailer 3 comes first, then trailer 2.
            if (c.level >= 1 && c.level >= f.endLevel(c.row)) {
                u = {BandKind::GroupTrailer, c.level, c.row};
                --c.level;
                return true;
            }
            ++c.row;
            c.stage = Headers;
            c.level = 0;
            continue;
        case SummaryStage:
            u = {BandKind::Summary, 0, rows - 1};
            c.stage = Done;
            return true;
        default:
            return false;
        }
    }
}

const Band &bandOf(const ReportDef &d, const BandUnit &u)
{
    switch (u.kind) {
    case BandKind::Header: return d.header;
    case BandKind::GroupHeader: return d.groups[size_t(u.level - 1)].header;
    case BandKind::Detail: return d.detail;
    case BandKind::GroupTrailer: return d.groups[size_t(u.level - 1)].trailer;
    case BandKind::Summary: return d.summary;
    case BandKind::Footer: return d.footer;
    }
    return d.detail;
}

// The pointers lead into the flow and its definition. A nested flow is held by its parent's cache,
// so they stay valid as long as the Layout does.
struct Item {
    BandUnit unit;
    const Flow *flow;
    const Band *band;
    int origin, from, to;
    double height;
    double x;
    int depth;
};

void expandAll(const Flow &flow, double x, int depth, std::vector<Item> &out);

// The items of one band instance: the band itself, or, around its nested
// reports, the slices of the band and the nested reports' own bands.
void expand(const Flow &flow, const BandUnit &u, double x, int depth, std::vector<Item> &out)
{
    const Band &b = bandOf(flow.def(), u);
    if (!b.hasNested()) {
        out.push_back({u, &flow, &b, 0, INT_MIN, INT_MAX, double(std::max(0, b.height)), x, depth});
        return;
    }
    std::vector<const Object *> nested;
    for (const Object &o : b.objects)
        if (o.type == ObjectType::Report && o.nested.def && o.visible && o.x >= 0)
            nested.push_back(&o);
    // Slices are cut from top to bottom, so the nested reports must be in order of y; those at the
    // same y keep their order in the definition.
    std::stable_sort(nested.begin(), nested.end(), [](const Object *a, const Object *c) { return a->y < c->y; });
    int cur = 0;
    for (const Object *n : nested) {
        // Objects beside the nested report keep their place relative to its start.
        const int objectsEnd = n->y + n->height;
        // A band 100 high with a nested report at y 30, 20 high, gives a slice 30 high with the
        // objects that start above y 50, then the nested bands, then a slice 50 high with origin
        // 50 for the rest.
        out.push_back({u, &flow, &b, cur, cur == 0 ? INT_MIN : cur, objectsEnd, double(std::max(0, n->y - cur)), x, depth});
        if (u.row >= 0)
            expandAll(*flow.nested(*n, u.row), x + n->x, depth + 1, out);
        cur = std::max(cur, objectsEnd);
    }
    out.push_back({u, &flow, &b, cur, cur, INT_MAX, double(std::max(0, b.height - cur)), x, depth});
}

// A nested report: its header once, then its rows and groups, then its summary.
void expandAll(const Flow &flow, double x, int depth, std::vector<Item> &out)
{
    // nextUnit() yields no header, so the nested report's header is added here, with row -1 when
    // there are no rows.
    expand(flow, {BandKind::Header, 0, flow.rowCount() > 0 ? 0 : -1}, x, depth, out);
    Cursor c;
    BandUnit u;
    while (nextUnit(flow, c, u))
        expand(flow, u, x, depth, out);
}

} // namespace

struct Layout::Start {
    Cursor cursor;
    int item = 0;
};

Layout::Layout(std::shared_ptr<const ReportDef> def, std::shared_ptr<const RowSource> rows, QSizeF pageSize)
    : m_flow(std::make_shared<const Flow>(std::move(def), std::move(rows))), m_pageSize(pageSize)
{
    const ReportDef &d = m_flow->def();
    m_bodyTop = d.marginTop + std::max(0, d.header.height);
    m_bodyBottom = m_pageSize.height() - d.marginBottom - std::max(0, d.footer.height);
    m_columns = std::max(1, d.columns);
    m_panels = std::max<int>(1, int(d.panels.size()));
    m_columnPitch = d.columnWidth > 0 ? d.columnWidth
                                      : (m_pageSize.width() - d.marginLeft - d.marginRight) / m_columns;

    // First pass: where each page starts, and its page-numbering run.
    std::vector<int> runOf;
    int runNo = 0;
    // The sink of the first pass: it stores page starts and gives each page a run number, which
    // rises where the page numbering restarts.
    struct Counter {
        std::vector<PageStart> &pages;
        std::vector<int> &runOf;
        int &run;
        bool newPage(const Start &at, bool reset)
        {
            if (reset)
                ++run;
            pages.push_back({at.cursor.row, at.cursor.stage, at.cursor.level, at.item, 0, 0});
            runOf.push_back(run);
            return true;
        }
        void resetRun()
        {
            // Called when the restart falls on a page with no height used yet, so the whole page
            // joins the new run. The first page has no earlier run to part from.
            if (runOf.size() > 1)
                runOf.back() = ++run;
        }
        void place(const Item &, int, double, double) {}
    } counter{m_pages, runOf, runNo};
    // run() reports only the pages after the first, so the first is entered here.
    m_pages.push_back({0, Headers, 0, 0, 0, 0});
    runOf.push_back(0);
    run(Start{}, counter);

    // Page numbers and counts within each run.
    for (size_t i = 0; i < m_pages.size();) {
        // Runs 0, 0, 0, 1, 1 give the numbers 1, 2, 3, 1, 2 and the counts 3, 3, 3, 2, 2.
        size_t j = i;
        while (j < m_pages.size() && runOf[j] == runOf[i])
            ++j;
        for (size_t k = i; k < j; ++k) {
            m_pages[k].number = int(k - i) + 1;
            m_pages[k].count = int(j - i);
        }
        i = j;
    }
}

template <class Sink>
void Layout::run(const Start &from, Sink &&sink) const
{
    const Flow &flow = *m_flow;
    const ReportDef &d = flow.def();
    Cursor c = from.cursor;
    int skip = from.item;
    double y = m_bodyTop;
    int col = 0;
    bool pageUsed = false, columnUsed = false;
    std::vector<Item> items;
    BandUnit u;
    for (;;) {
        // Taken before the step, so that a page starting inside this unit can fetch the unit again
        // and skip its first k items.
        const Cursor before = c;
        if (!nextUnit(flow, c, u))
            break;
        items.clear();
        expand(flow, u, 0, 0, items);
        size_t k = 0;
        if (skip > 0) {
            k = size_t(skip);
            // Only the outermost header that breaks at this row decides, and it looks at the inner
            // levels too. If level 2 asks for a new page while level 1 changes, the break comes
            // before header 1, which would otherwise stay behind on the old page.
            skip = 0;
        } else if (u.kind == BandKind::GroupHeader && u.row > 0 && u.level == flow.breakLevel(u.row)) {
            bool newPage = false, reset = false;
            for (int l = u.level; l <= flow.levels(); ++l) {
                const Group &g = d.groups[size_t(l - 1)];
                newPage = newPage || g.newPage || g.resetPageCount;
                reset = reset || g.resetPageCount;
            }
            if (newPage && pageUsed) {
                if (!sink.newPage(Start{before, 0}, reset))
                    return;
                y = m_bodyTop;
                col = 0;
                pageUsed = columnUsed = false;
            } else if (reset) {
                sink.resetRun();
            }
        }
        for (; k < items.size(); ++k) {
            const Item &it = items[k];
            // An item higher than the body is still placed once the column is empty; without
            // columnUsed it would open new pages for ever. Epsilon absorbs rounding in the summed
            // heights.
            if (columnUsed && y + it.height > m_bodyBottom + Epsilon) {
                if (col + 1 < m_columns) {
                    ++col;
                } else {
                    if (!sink.newPage(Start{before, int(k)}, false))
                        return;
                    col = 0;
                    pageUsed = false;
                }
                y = m_bodyTop;
                columnUsed = false;
            }
            sink.place(it, col, d.marginLeft + col * m_columnPitch + it.x, y);
            y += it.height;
            // Items without height do not count as use, so a group break after them opens no extra
            // page.
            if (it.height > 0)
                columnUsed = pageUsed = true;
        }
    }
}

Page Layout::page(int index) const
{
    Page p;
    if (index < 0 || index >= pageCount())
        return p;
    // With 2 panels, index 5 is panel 1 of the third page of rows; if that page has number 3, the
    // sheet gets (3 - 1) * 2 + 1 + 1 = 6.
    const PageStart &s = m_pages[size_t(index / m_panels)];
    const int panel = index % m_panels;
    if (!def().panels.empty())
        p.panel = panel;
    p.info.index = index;
    p.info.number = (s.number - 1) * m_panels + panel + 1;
    p.info.count = s.count * m_panels;
    struct Collector {
        Page &page;
        // The next page break ends the replay, as the wanted page is then complete.
        bool newPage(const Start &, bool) { return false; }
        void resetRun() {}
        void place(const Item &it, int column, double x, double y)
        {
            Placed pl;
            pl.kind = it.unit.kind;
            pl.level = it.unit.level;
            pl.row = it.unit.row;
            pl.column = column;
            pl.x = x;
            pl.y = y;
            pl.height = it.height;
            pl.depth = it.depth;
            pl.flow = it.flow;
            pl.band = it.band;
            pl.origin = it.origin;
            pl.from = it.from;
            pl.to = it.to;
            page.items.push_back(pl);
            // Only the report's own details set the page's row range; nested rows are numbered in
            // another flow.
            if (it.depth == 0 && it.unit.kind == BandKind::Detail) {
                if (page.info.firstRow < 0)
                    page.info.firstRow = it.unit.row;
                page.info.lastRow = it.unit.row;
            }
        }
    } collector{p};
    Start start;
    start.cursor.row = s.row;
    start.cursor.stage = s.stage;
    start.cursor.level = s.level;
    start.item = s.item;
    run(start, collector);
    return p;
}

} // namespace rpt
