// Layout as data: rows per page and per newspaper column, page numbers,
// group breaks, subtotals and nested reports that grow.
#include "Samples.h"

#include "platform/report/PrintService.h"
#include "platform/report/Report.h"

#include <gtest/gtest.h>

using namespace rpt;

namespace {

// Items of one kind at depth 0 of a page.
std::vector<Placed> itemsOf(const Page &p, BandKind kind, int depth = 0)
{
    std::vector<Placed> out;
    for (const Placed &i : p.items)
        if (i.kind == kind && i.depth == depth)
            out.push_back(i);
    return out;
}

class LayoutTest : public ::testing::Test {
protected:
    ScriptedPrinting printing; // the application printer: A4 portrait
};

// The draw display: on A4 landscape with a 96 top margin and a 116-high
// header, the bottom margin (33 - n) x 87 + 96 gives exactly n rows of 88 in
// every newspaper column.
TEST_F(LayoutTest, BottomMarginFormulaGivesExactlyNRowsPerColumn)
{
    for (int n = 10; n <= 33; ++n) {
        SCOPED_TRACE(n);
        ReportDef d = samples::drawList();
        d.marginBottom = (33 - n) * 87 + 96;
        const int rows = 4 * n + 5;
        Report r(d, samples::drawRows(rows));
        const Layout l = r.layout();
        ASSERT_EQ(l.pageCount(), 2);
        const Page first = l.page(0);
        for (int c = 0; c < 4; ++c) {
            int inColumn = 0;
            for (const Placed &p : itemsOf(first, BandKind::Detail))
                if (p.column == c) {
                    EXPECT_DOUBLE_EQ(p.x, 110 + c * 1200);
                    EXPECT_DOUBLE_EQ(p.y, 96 + 116 + inColumn * 88);
                    // Down column 1, then column 2 ...
                    EXPECT_EQ(p.row, c * n + inColumn);
                    ++inColumn;
                }
            EXPECT_EQ(inColumn, n) << "column " << c;
        }
        const auto rest = itemsOf(l.page(1), BandKind::Detail);
        ASSERT_EQ(rest.size(), 5u);
        EXPECT_EQ(rest.front().row, 4 * n);
        EXPECT_EQ(rest.back().column, 0);
    }
}

TEST_F(LayoutTest, ColumnCountAndWidthChangeTheFlow)
{
    ReportDef d = samples::drawList();
    d.marginBottom = 96; // 33 rows per column
    Report r(d, samples::drawRows(70));
    r.def().columns = 1;
    EXPECT_EQ(r.layout().pageCount(), 3); // 33 + 33 + 4
    r.def().columns = 2;
    r.def().columnWidth = 1520;
    const Layout l = r.layout();
    ASSERT_EQ(l.pageCount(), 2);
    const auto details = itemsOf(l.page(0), BandKind::Detail);
    ASSERT_EQ(details.size(), 66u);
    EXPECT_DOUBLE_EQ(details[33].x, 110 + 1520);
    EXPECT_EQ(details[33].row, 33);
}

struct RosterShape {
    int sites, posts, perPost;
};

// Each site starts a page; post trailers, site trailers and the summary come
// after their last rows; page numbers run on through the report.
TEST_F(LayoutTest, TwoLevelGroupsBreakAndNumberPages)
{
    Report r(samples::roster(), samples::rosterRows(3, 2, 30));
    const Layout l = r.layout();
    // A4 portrait: 4584 units down; body 96+300 .. 4584-96-100.
    std::vector<Placed> all;
    std::vector<int> siteStartPages;
    for (int i = 0; i < l.pageCount(); ++i) {
        const Page p = l.page(i);
        EXPECT_EQ(p.info.number, i + 1);
        EXPECT_EQ(p.info.count, l.pageCount());
        for (const Placed &it : p.items) {
            EXPECT_LE(it.y + it.height, l.bodyBottom() + 1e-6);
            if (it.kind == BandKind::GroupHeader && it.level == 1) {
                siteStartPages.push_back(i);
                EXPECT_DOUBLE_EQ(it.y, l.bodyTop()) << "a site starts at the top of a page";
            }
            all.push_back(it);
        }
    }
    EXPECT_EQ(siteStartPages.size(), 3u);
    // The order of the bands of the first site.
    ASSERT_GE(all.size(), 66u);
    EXPECT_EQ(all[0].kind, BandKind::GroupHeader);
    EXPECT_EQ(all[0].level, 1);
    EXPECT_EQ(all[1].kind, BandKind::GroupHeader);
    EXPECT_EQ(all[1].level, 2);
    EXPECT_EQ(all[32].kind, BandKind::GroupTrailer);
    EXPECT_EQ(all[32].level, 2);
    EXPECT_EQ(all[32].row, 29);
    EXPECT_EQ(all[33].kind, BandKind::GroupHeader);
    EXPECT_EQ(all[33].row, 30);
    EXPECT_EQ(all[64].kind, BandKind::GroupTrailer);
    EXPECT_EQ(all[64].level, 2);
    EXPECT_EQ(all[65].kind, BandKind::GroupTrailer);
    EXPECT_EQ(all[65].level, 1);
    EXPECT_EQ(all[65].row, 59);
    EXPECT_EQ(all.back().kind, BandKind::Summary);
    EXPECT_EQ(all.back().row, 179);
    int details = 0;
    for (const Placed &p : all)
        details += p.kind == BandKind::Detail;
    EXPECT_EQ(details, 180);
}

TEST_F(LayoutTest, ResetPageCountNumbersEachGroupOnItsOwn)
{
    ReportDef d = samples::roster();
    d.groups[0].newPage = false;
    d.groups[0].resetPageCount = true; // implies a new page
    Report r(d, samples::rosterRows(2, 2, 30)); // 60 rows a site: 2 pages each
    const Layout l = r.layout();
    ASSERT_EQ(l.pageCount(), 4);
    const int numbers[] = {1, 2, 1, 2};
    for (int i = 0; i < 4; ++i) {
        const Page p = l.page(i);
        EXPECT_EQ(p.info.number, numbers[i]);
        EXPECT_EQ(p.info.count, 2);
    }
    EXPECT_EQ(l.page(2).items.front().kind, BandKind::GroupHeader);
    EXPECT_EQ(l.page(2).items.front().row, 60);
}

TEST_F(LayoutTest, SubtotalsRunOverTheirGroup)
{
    Report r(samples::roster(), samples::rosterRows(2, 3, 10));
    const Layout l = r.layout();
    const Flow &f = l.flow();
    PageInfo page;
    EXPECT_EQ(f.evaluate("count(xh for group 2)", 25, page, {}).toInteger(), 10);
    EXPECT_EQ(f.evaluate("count(xh for group 1)", 25, page, {}).toInteger(), 30);
    EXPECT_EQ(f.evaluate("count(xh for all)", 25, page, {}).toInteger(), 60);
    // An aggregate without a scope runs over the band's own group.
    EXPECT_EQ(f.evaluate("count(xh)", 25, page, {dw::Scope::Group, 2}).toInteger(), 10);

    Report fees(samples::feeTally(), samples::feeRows());
    const Layout fl = fees.layout();
    EXPECT_EQ(fl.flow().evaluate("sum(lwf for group 1)", 0, page, {}).toInteger(), 700);  // 2022
    EXPECT_EQ(fl.flow().evaluate("sum(lwf for group 1)", 4, page, {}).toInteger(), 1900); // 2023
    EXPECT_EQ(fl.flow().evaluate("sum(sflwf for all)", 4, page, {}).toInteger(), 2480);
    const Page p = fl.page(0);
    const auto trailers = itemsOf(p, BandKind::GroupTrailer);
    ASSERT_EQ(trailers.size(), 2u);
    EXPECT_EQ(trailers[0].row, 1);
    EXPECT_EQ(trailers[1].row, 4);
}

TEST_F(LayoutTest, GroupBreaksFollowEveryChangeOfTheValue)
{
    // Years in exam order interrupted by another year: each run gets its trailer.
    auto rows = std::make_shared<TableRows>(QStringList{"xh", "xm", "ks_id", "ksmc", "kksj", "lwf", "kk", "sflwf", "nd"});
    for (int nd : {2022, 2022, 2023, 2022, 2022})
        rows->addRow({1, "x", 1, "k", QVariant(), 100, 0, 100, nd});
    Report r(samples::feeTally(), rows);
    const auto trailers = itemsOf(r.layout().page(0), BandKind::GroupTrailer);
    ASSERT_EQ(trailers.size(), 3u);
    EXPECT_EQ(trailers[0].row, 1);
    EXPECT_EQ(trailers[1].row, 2);
    EXPECT_EQ(trailers[2].row, 4);
}

TEST_F(LayoutTest, NestedReportsGrowTheirBand)
{
    Report r(samples::archive([](qint64) { return 3; }), samples::archivePeople({7}));
    const Layout l = r.layout();
    ASSERT_EQ(l.pageCount(), 1);
    const Page p = l.page(0);
    // The person form (header 208, detail 528), the duty heading (96), three
    // duties (200 each) and the closing rule (12), one after the other.
    std::vector<double> heights;
    double bottom = 0;
    for (const Placed &it : p.items) {
        if (it.depth == 1 && it.height > 0)
            heights.push_back(it.height);
        bottom = std::max(bottom, it.y + it.height);
    }
    EXPECT_EQ(heights, (std::vector<double>{208, 528, 96, 200, 200, 200, 12}));
    EXPECT_DOUBLE_EQ(bottom - l.bodyTop(), 208 + 528 + 96 + 600 + 12);
    const auto duties = itemsOf(p, BandKind::Detail, 1);
    ASSERT_EQ(duties.size(), 4u); // the form's detail and three duties
    EXPECT_DOUBLE_EQ(duties[1].x, 110 + 18);
    EXPECT_DOUBLE_EQ(duties[2].y - duties[1].y, 200);
}

TEST_F(LayoutTest, NestedRowsBreakAcrossPagesAndPeopleFollowEachOther)
{
    Report r(samples::archive([](qint64 xh) { return xh == 1 ? 30 : 2; }), samples::archivePeople({1, 2}));
    const Layout l = r.layout();
    ASSERT_EQ(l.pageCount(), 2);
    // Page 1 holds the form and as many duties as fit; page 2 the rest,
    // then the second person.
    int duties1 = 0, duties2 = 0;
    for (const Placed &it : l.page(0).items)
        duties1 += it.depth == 1 && it.kind == BandKind::Detail && it.band->height == 200;
    const Page second = l.page(1);
    for (const Placed &it : second.items)
        duties2 += it.depth == 1 && it.kind == BandKind::Detail && it.band->height == 200;
    EXPECT_EQ(duties1 + duties2, 32);
    EXPECT_GT(duties1, 10);
    EXPECT_DOUBLE_EQ(second.items.front().y, l.bodyTop());
    // The second person's rows come last, on page 2.
    EXPECT_EQ(second.items.back().row, 1);
    EXPECT_EQ(second.info.count, 2);
}

TEST_F(LayoutTest, EmptyReportHasOnePageWithItsSummary)
{
    Report r(samples::roster(), samples::rosterRows(0, 0, 0));
    const Layout l = r.layout();
    ASSERT_EQ(l.pageCount(), 1);
    const Page p = l.page(0);
    ASSERT_EQ(p.items.size(), 1u);
    EXPECT_EQ(p.items[0].kind, BandKind::Summary);
    EXPECT_EQ(p.items[0].row, -1);
}

TEST_F(LayoutTest, BandTallerThanThePageStillMovesOn)
{
    ReportDef d = samples::badge();
    d.detail.height = 20000; // more than the 125 mm page
    Report r(d, samples::badgeRows());
    const Layout l = r.layout();
    EXPECT_EQ(l.pageCount(), 3); // two badges, then the (empty) summary
}

TEST_F(LayoutTest, PaperComesFromTheDefinitionOrThePrinterSetUp)
{
    Report r(samples::badge(), samples::badgeRows());
    EXPECT_NEAR(r.pageSizeInUnits().width(), 9500, 0.01);
    EXPECT_NEAR(r.pageSizeInUnits().height(), 12500, 0.01);
    EXPECT_EQ(r.layout().pageCount(), 2); // one 106.09 mm badge per 125 mm page

    ReportDef plain = samples::roster();
    plain.pageSize.reset();
    plain.orientation.reset();
    printing.service().layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF());
    Report p(plain, samples::rosterRows(1, 1, 1));
    EXPECT_NEAR(p.pageSizeInUnits().width(), 297 / 25.4 * kLayoutPerInchX, 0.5);
    EXPECT_NEAR(p.pageSizeInUnits().height(), 210 / 25.4 * kLayoutPerInchY, 0.5);
}

TEST_F(LayoutTest, ObjectsAreFoundByNameAndKeepRunTimeValues)
{
    Report r(samples::drawList(), samples::drawRows(3));
    r.object("kc3").x = 1115;
    r.object("kc3_t").x = 1115;
    r.object("y_xm3").x = -1000;
    EXPECT_EQ(r.object("KC3").x, 1115);
    EXPECT_EQ(r.def().find("y_xm3")->x, -1000);
    EXPECT_EQ(r.def().find("no_such"), nullptr);
    EXPECT_THROW(r.object("no_such"), std::out_of_range);
}

} // namespace
