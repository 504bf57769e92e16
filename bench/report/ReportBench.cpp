// A 2,000-page site roster (100,000 rows, grouped by site with a new page per
// site and by post, with counts, striped rows, a code table, a lookup and a
// page line "第 n 页,共 m 页") laid out and written to PDF, against the floor:
// the same cells, fills, group headers and trailers and page footer drawn by
// hand with QPainter into a PDF, in the same run. Prints the ratio of the best times report / floor,
// and the memory held while writing 500 and 2,000 pages beyond the rows.
//
//   bench_report [--benchmark_filter=…]
#include "bench/common/Memory.h"
#include "platform/report/Fonts.h"
#include "platform/report/Printing.h"
#include "platform/report/PrintService.h"
#include "platform/report/Report.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <map>
#include <string>

namespace {

// Produces the same roster PDF in two ways and compares the cost. main() builds the shared rows
// through data() and warms the fonts, then Google Benchmark calls BM_Report, which lays roster()
// over a FirstRows view and writes it with writePdf(). At full size it also calls
// handDrawnRound(), where HandDrawn paints the same bands. Times, page counts and memory go into
// the g_ variables, which main() reads after the run. roster() and HandDrawn::run() each spell out
// the positions, texts and band heights, so a change to one needs the same change in the other, or
// the ratio compares different pages.
constexpr int Sites = 100, Posts = 5, PerPost = 200; // 100,000 rows
constexpr int Rows = Sites * Posts * PerPost;

// The order matters: makeRows() fills by position and HandDrawn reads by index, such as 6 for kddm
// and 7 for ks_id.
const QStringList Columns{"gzgw", "gzdw", "xh", "xm", "xbdm", "jtdh", "kddm", "ks_id"};

// The rows come out already sorted by site and then post, because HandDrawn::run() finds its
// groups as runs of equal neighbouring values. xh counts on through all three loops from 100000 to
// 199999, and nothing is random, so the data is the same in each run.
std::shared_ptr<rpt::TableRows> makeRows()
{
    static const QStringList posts{"保密员", "监考员", "巡考员", "考务主任", "医务人员"};
    static const QStringList names{"张伟", "王芳", "李娜", "刘洋", "陈静", "杨帆"};
    auto rows = std::make_shared<rpt::TableRows>(Columns);
    rows->reserve(Rows);
    int xh = 100000;
    for (int s = 0; s < Sites; ++s)
        for (int p = 0; p < Posts; ++p)
            for (int i = 0; i < PerPost; ++i, ++xh)
                rows->addRow({posts[p], QStringLiteral("第%1中学").arg(xh % 97 + 1), xh,
                              names[xh % names.size()] + QString::number(xh % 89), QString::number(xh % 2 + 1),
                              QStringLiteral("1380013%1").arg(xh % 10000, 4, 10, QLatin1Char('0')),
                              QStringLiteral("51010%1").arg(s, 4, 10, QLatin1Char('0')), 2024});
    return rows;
}

// The order of the group() calls gives the numbers used in the expressions: the site is group 1
// and the post group 2 in "count(xh for group n)".
rpt::ReportDef roster()
{
    using namespace rpt;
    ReportDef d;
    d.pageSize = QPageSize(QPageSize::A4);
    d.orientation = QPageLayout::Portrait;
    d.header.height = 300;
    d.header.text("t_bt", "考点工作人员名册", 0, 16, 3400, 150).points(24).bold().center();
    d.header.column("ks_id", 1150, 190, 1100, 76).center().withLookup(
        [](const dw::Value &v) { return QStringLiteral("(%1年高考)").arg(v.toInteger()); });

    Group &site = d.group({"kddm"});
    site.newPage = true;
    site.header.height = 100;
    site.header.text("t_kd", "考点名称：", 0, 12, 400, 76).bold();
    site.header.column("kddm", 400, 12, 1200, 76).withLookup([](const dw::Value &v) {
        // The last four digits count the sites from 0, so 510100007 is shown as number 8.
        return QStringLiteral("第%1考点").arg(v.toString().right(4).toInt() + 1);
    });
    site.trailer.height = 100;
    site.trailer.text("t_hj", "合计：", 2300, 12, 300, 76).bold();
    site.trailer.compute("compute_2", "count(xh for group 1)", 2600, 12, 300, 76).bold().withFormat("#####0");

    const QStringList heads{"工作岗位", "编号", "姓名", "性别", "工作单位", "手机号码"};
    // Each column stops 10 units short of the next (0 + 400, then 410), and the last ends at 2550
    // + 600 = 3150, where the lines l_h and l_t end too.
    const int xs[] = {0, 410, 720, 1130, 1340, 2550}, ws[] = {400, 300, 400, 200, 1200, 600};
    Group &post = d.group({"gzgw"});
    post.header.height = 100;
    for (int i = 0; i < heads.size(); ++i)
        post.header.text(QStringLiteral("h%1").arg(i), heads[i], xs[i], 8, ws[i], 76).bold().center();
    post.header.line("l_h", 0, 92, 3150, 92, 9);
    post.trailer.height = 100;
    post.trailer.line("l_t", 0, 4, 3150, 4, 9);
    post.trailer.text("t_xj", "小计：", 2300, 16, 300, 76).bold();
    post.trailer.compute("compute_1", "count(xh for group 2)", 2600, 16, 300, 76).bold().withFormat("#####0");

    d.detail.height = 76;
    const QStringList cols{"gzgw", "xh", "xm", "xbdm", "gzdw", "jtdh"};
    // 16777215 is white and 14474460 is 220 in each channel (220 * 65536 + 220 * 256 + 220), the
    // two colours HandDrawn::run() fills with.
    for (int i = 0; i < cols.size(); ++i)
        d.detail.column(cols[i], xs[i], 2, ws[i], 72).fillIf("if(mod(getrow(),2)=1, 16777215, 14474460)");
    d.object("xbdm").center().withCodes({{"1", "男"}, {"2", "女"}});

    d.summary.height = 100;
    d.summary.text("t_zj", "总计：", 2300, 12, 300, 76).bold();
    d.summary.compute("compute_3", "count(xh for all)", 2600, 12, 300, 76).bold().withFormat("#####0");
    d.footer.height = 100;
    d.footer.compute("date_1", "'打印时间:' + string(today(),'yyyy-mm-dd')", 0, 12, 1300, 76);
    d.footer.compute("page_1", "'第' + page() + '页,共 ' + pageCount() + '页'", 2400, 12, 900, 76).right();
    return d;
}

// One instance serves all rounds. The temporary folder takes the PDFs and is removed with this
// object when the program ends.
struct Data {
    QTemporaryDir dir;
    std::shared_ptr<rpt::TableRows> rows = makeRows();
    int pages = 0;
    qint64 rowBytes = 0;
    Data()
    {
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Columns.size(); ++c) {
                // An estimate, used only in the closing printout: each cell counts its Value, and
                // a text cell adds 24 bytes and two per UTF-16 unit, so a post of three characters
                // adds 24 + 6 = 30.
                rowBytes += sizeof(dw::Value);
                if (const QString *t = rows->text(r, c))
                    rowBytes += 24 + t->size() * 2;
            }
    }
};

// The first `count` rows of another source.
class FirstRows : public rpt::RowSource {
public:
    FirstRows(std::shared_ptr<const rpt::RowSource> all, int count) : m_all(std::move(all)), m_count(count) {}
    // Only the row count is cut down. value() and text() pass the row on unchecked, so a caller
    // has to stay below rowCount().
    int rowCount() const override { return std::min(m_count, m_all->rowCount()); }
    int columnCount() const override { return m_all->columnCount(); }
    QString columnName(int c) const override { return m_all->columnName(c); }
    dw::Value value(int r, int c) const override { return m_all->value(r, c); }
    const QString *text(int r, int c) const override { return m_all->text(r, c); }
    int column(QStringView name) const override { return m_all->column(name); }

private:
    std::shared_ptr<const rpt::RowSource> m_all;
    int m_count;
};

// Built on the first call, which main() makes once the QApplication exists and before the
// benchmarks start.
Data &data()
{
    static Data d;
    return d;
}

// Best times under "floor" and "report". A key is missing until its side has been measured, and
// main() prints the ratio only when both are there.
std::map<std::string, double> g_seconds;
// Each round overwrites its entry, so the last round's growth is the one printed.
std::map<int, double> g_peakMb;  // by sites printed
std::map<int, int> g_pages;
int g_floorPages = 0;

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The floor: the same page as the report drawn by hand with QPainter, with no
// report engine: page header, per site a header and a trailer with its count,
// per post the headings with a line and a trailer with line and count, every
// detail cell filled in its stripe colour with its text (codes and lookups
// resolved), the summary, and the page footer with date and page numbers.
// The pages break where the bands no longer fit, as the report breaks them.
class HandDrawn {
public:
    // Only a reference is kept, so the row source has to outlive this object.
    explicit HandDrawn(const rpt::RowSource &rows) : m_rows(rows) {}

    void write(const QString &path)
    {
        // The layout has no margins, so the painter's origin is the corner of the paper, and box()
        // and line() add MarginLeft themselves.
        const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
        QPdfWriter writer(path);
        writer.setPageLayout(layout);
        const double dpi = writer.resolution();
        m_sx = dpi / rpt::kLayoutPerInchX;
        m_sy = dpi / rpt::kLayoutPerInchY;
        // From points to inches to layout units: A4 is 842 points high, so 842 / 72 = 11.69
        // inches, times the units per inch.
        const double pageHeight = layout.fullRectPoints().height() / 72.0 * rpt::kLayoutPerInchY;
        // The 300 here and the 100 below are the heights of the page header and footer bands in
        // roster().
        m_bodyTop = MarginTop + 300;
        m_bodyBottom = pageHeight - MarginBottom - 100;
        m_normal = rpt::toQFont(rpt::Font{});
        m_bold = m_normal;
        m_bold.setBold(true);
        rpt::Font title;
        title.points = 24;
        title.weight = 700;
        m_title = rpt::toQFont(title);
        m_date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // First the pages are counted, then drawn.
        m_painter = nullptr;
        // Without a painter room() returns false and newPage() draws nothing, so this pass only
        // moves m_y and m_page. The total has to be known before drawing because every page's
        // footer prints it.
        run();
        m_pages = m_page;
        QPainter painter(&writer);
        m_painter = &painter;
        m_writer = &writer;
        // Forgets the last font, so that the first text() sets one on the new painter and takes
        // its metrics for the writer.
        m_font = nullptr;
        run();
        // newPage() draws the footer of the page it leaves, so the last page still needs its own.
        footer();
        painter.end();
    }
    int pages() const { return m_pages; }

private:
    static constexpr double MarginLeft = 110, MarginTop = 96, MarginBottom = 96;

    // x counts from the left margin and y from the top of the current band, m_y. The result is in
    // the writer's dots.
    QRectF box(double x, double y, double w, double h) const
    {
        return QRectF((MarginLeft + x) * m_sx, (m_y + y) * m_sy, w * m_sx, h * m_sy);
    }
    // One line of text in a box, centred down; plain QPainter text at a
    // baseline worked out from the font's metrics.
    void text(const QFont &font, const QString &t, double x, double y, double w, double h, int align = Qt::AlignLeft)
    {
        // Fonts are compared by address, not by value, so callers pass the member fonts, which
        // stay in place and unchanged while drawing. The font and metrics are then renewed only on
        // a switch.
        if (m_font != &font) {
            m_painter->setFont(font);
            m_font = &font;
            m_metrics = QFontMetricsF(font, m_writer);
        }
        const QRectF r = box(x, y, w, h);
        qreal left = r.left();
        if (align & (Qt::AlignHCenter | Qt::AlignRight)) {
            const qreal width = m_metrics.horizontalAdvance(t);
            // With a box 200 dots wide and text of 60, centred text starts 70 dots in and
            // right-aligned text 140. Nothing is clipped, so longer text runs over the edge of the
            // box.
            left += (align & Qt::AlignHCenter) ? (r.width() - width) / 2 : r.width() - width;
        }
        m_painter->drawText(QPointF(left, r.top() + (r.height() - m_metrics.height()) / 2 + m_metrics.ascent()), t);
    }
    void line(double x1, double y, double x2)
    {
        m_painter->drawLine(QPointF((MarginLeft + x1) * m_sx, (m_y + y) * m_sy),
                            QPointF((MarginLeft + x2) * m_sx, (m_y + y) * m_sy));
    }
    void footer()
    {
        // box() measures from m_y, so it is moved to the footer band for these two texts and then
        // put back.
        const double y = m_y;
        m_y = m_bodyBottom;
        text(m_normal, QStringLiteral("打印时间:") + m_date, 0, 12, 1300, 76);
        text(m_normal, QStringLiteral("第%1页,共 %2页").arg(m_page).arg(m_pages), 2400, 12, 900, 76, Qt::AlignRight);
        m_y = y;
    }
    void newPage()
    {
        // The first page skips this: there is no page before it to finish, and the writer starts
        // with a page open.
        if (m_page > 0 && m_painter) {
            footer();
            m_writer->newPage();
        }
        ++m_page;
        m_y = MarginTop;
        if (m_painter) {
            text(m_title, QStringLiteral("考点工作人员名册"), 0, 16, 3400, 150, Qt::AlignHCenter);
            text(m_normal, QStringLiteral("(%1年高考)").arg(m_rows.value(0, 7).toInteger()), 1150, 190, 1100, 76,
                 Qt::AlignHCenter);
        }
        m_y = m_bodyTop;
    }
    // Room for a band of `height`, on a new page when it does not fit.
    bool room(double height)
    {
        // A band that ends exactly at m_bodyBottom still fits. The result only says whether to
        // draw; the caller adds the height to m_y in both passes, or the counted pages would not
        // match the drawn ones.
        if (m_y + height > m_bodyBottom)
            newPage();
        return m_painter != nullptr;
    }
    // The three nested loops share one index r, and only the innermost moves it. Each group starts
    // from the values of row r itself, so it takes at least one row and the loops always get on.
    void run()
    {
        static const QStringList heads{"工作岗位", "编号", "姓名", "性别", "工作单位", "手机号码"};
        static const int xs[] = {0, 410, 720, 1130, 1340, 2550}, ws[] = {400, 300, 400, 200, 1200, 600};
        static const int cols[] = {0, 2, 3, 4, 1, 5};
        m_page = 0;
        const int n = m_rows.rowCount();
        int r = 0;
        while (r < n) {
            newPage(); // a new page per site
            const QString site = m_rows.value(r, 6).toString();
            if (room(100)) {
                text(m_bold, QStringLiteral("考点名称："), 0, 12, 400, 76);
                text(m_normal, QStringLiteral("第%1考点").arg(site.right(4).toInt() + 1), 400, 12, 1200, 76);
            }
            m_y += 100;
            int siteCount = 0;
            while (r < n && m_rows.value(r, 6).toString() == site) {
                const QString post = m_rows.value(r, 0).toString();
                if (room(100)) {
                    for (int i = 0; i < heads.size(); ++i)
                        text(m_bold, heads[i], xs[i], 8, ws[i], 76, Qt::AlignHCenter);
                    line(0, 92, 3150);
                }
                m_y += 100;
                int postCount = 0;
                // The site is tested along with the post, so that a site's last post cannot run on
                // into the next site if that one starts with the same post.
                while (r < n && m_rows.value(r, 6).toString() == site && m_rows.value(r, 0).toString() == post) {
                    if (room(76)) {
                        // r counts through the whole source, so the stripes carry on across pages
                        // and groups instead of starting again.
                        const QColor fill = r % 2 == 0 ? QColor(255, 255, 255) : QColor(220, 220, 220);
                        for (int i = 0; i < 6; ++i) {
                            m_painter->fillRect(box(xs[i], 2, ws[i], 72), fill);
                            QString t = m_rows.value(r, cols[i]).toString();
                            if (i == 3)
                                t = t == u"1" ? QStringLiteral("男") : t == u"2" ? QStringLiteral("女") : t;
                            text(m_normal, t, xs[i], 2, ws[i], 72, i == 3 ? Qt::AlignHCenter : Qt::AlignLeft);
                        }
                    }
                    m_y += 76;
                    ++postCount;
                    ++r;
                }
                if (room(100)) {
                    line(0, 4, 3150);
                    text(m_bold, QStringLiteral("小计："), 2300, 16, 300, 76);
                    text(m_bold, QString::number(postCount), 2600, 16, 300, 76);
                }
                m_y += 100;
                siteCount += postCount;
            }
            if (room(100)) {
                text(m_bold, QStringLiteral("合计："), 2300, 12, 300, 76);
                text(m_bold, QString::number(siteCount), 2600, 12, 300, 76);
            }
            m_y += 100;
        }
        // The summary follows the last site's trailer and opens a page only when it does not fit.
        if (room(100)) {
            text(m_bold, QStringLiteral("总计："), 2300, 12, 300, 76);
            text(m_bold, QString::number(n), 2600, 12, 300, 76);
        }
        m_y += 100;
    }

    const rpt::RowSource &m_rows;
    QPainter *m_painter = nullptr;
    QPdfWriter *m_writer = nullptr;
    QFont m_normal, m_bold, m_title;
    const QFont *m_font = nullptr;
    QFontMetricsF m_metrics{QFont()};
    QString m_date;
    double m_sx = 1, m_sy = 1, m_y = 0, m_bodyTop = 0, m_bodyBottom = 0;
    int m_page = 0, m_pages = 0;
};

// The floor, timed; the best round counts.
void handDrawnRound()
{
    Data &d = data();
    const auto start = std::chrono::steady_clock::now();
    HandDrawn floor(*d.rows);
    floor.write(d.dir.filePath("plain.pdf"));
    // The right side of an assignment is evaluated first (since C++17), so count() still sees the
    // map without the key that the left side inserts. On the first round the minimum is therefore
    // taken against 1e9, not against a new 0.
    g_seconds["floor"] = std::min(g_seconds.count("floor") ? g_seconds["floor"] : 1e9, seconds(start));
    g_floorPages = floor.pages();
}

// The report over the rows of the first state.range(0) sites.
void BM_Report(benchmark::State &state)
{
    Data &d = data();
    const int sites = int(state.range(0));
    rpt::ScriptedPrinting printing; // the paper is the report's own; no printer is asked
    const QString path = d.dir.filePath("report.pdf");
    // A view on the shared rows, not a copy: 25 sites give 25 * 5 * 200 = 25,000 rows.
    auto rows = std::make_shared<FirstRows>(d.rows, sites * Posts * PerPost);
    double best = 1e9;
    int pages = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The full report and the floor take turns, round by round.
        const bool floorFirst = sites == Sites && round % 2 == 0;
        // Over three rounds the order is floor, report, report, floor, floor, report. The smaller
        // size never runs the floor.
        if (floorFirst)
            handDrawnRound();
        // Hands freed heap back to the system before the starting level is read. Otherwise the
        // report could reuse pages left by an earlier round, and its growth would look too small.
        malloc_trim(0);
        const long before = bench::statusKb("VmRSS:");
        bench::resetPeak();
        state.ResumeTiming();
        // The ratio uses this clock, not the benchmark's own. The report is destroyed after `best`
        // is taken, so that stays out of the time.
        const auto start = std::chrono::steady_clock::now();
        rpt::Report report(roster(), rows);
        QString error;
        if (!rpt::writePdf(report, path, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        best = std::min(best, seconds(start));
        state.PauseTiming();
        pages = report.layout().pageCount();
        // Read before the floor's turn below, whose own memory could raise the peak.
        g_peakMb[sites] = std::max(0.0, double(bench::statusKb("VmHWM:") - before) / 1024.0);
        if (sites == Sites && !floorFirst)
            handDrawnRound();
        ++round;
        state.ResumeTiming();
    }
    if (sites == Sites) {
        g_seconds["report"] = best;
        d.pages = pages;
    }
    g_pages[sites] = pages;
    state.counters["pages"] = pages;
    state.counters["peak_growth_mb"] = g_peakMb[sites];
    state.counters["pdf_mb"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

} // namespace

BENCHMARK(BM_Report)->Arg(Sites)->Arg(Sites / 4)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while the QApplication is built, so this has to come first.
    // With "offscreen" no display is needed, and a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    data(); // the rows are made before any timing
    {       // fonts and caches are loaded before any timing
        rpt::ScriptedPrinting printing;
        // 200 rows, one post of the first site, go through the same steps as a measured round. The
        // block ends before the benchmarks start, so this report is freed by then.
        rpt::Report warm(roster(), std::make_shared<FirstRows>(data().rows, PerPost));
        rpt::writePdf(warm, data().dir.filePath("warm.pdf"));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A filter that leaves out the full size leaves both keys missing. The page counts are printed
    // side by side so that a difference in layout shows.
    if (g_seconds.count("floor") && g_seconds.count("report"))
        std::printf("ratio report/hand-drawn = %.2f (target <= 3.00) over %d pages (hand-drawn: %d pages)\n",
                    g_seconds["report"] / g_seconds["floor"], data().pages, g_floorPages);
    for (const auto &[sites, mb] : g_peakMb)
        std::printf("memory held while writing %d pages: %.1f MiB (the rows themselves: %.1f MiB, held before)\n",
                    g_pages[sites], mb, double(data().rowBytes) / (1024.0 * 1024.0));
    return 0;
}
