// Printing a grid: the rows in view under the column headers on every page,
// codes and formats as the grid shows them, the summary line, page numbers.
#include "PdfTools.h"

#include "platform/grid/Grid.h"
#include "platform/report/GridRows.h"
#include "platform/report/LayoutCheck.h"
#include "platform/report/PrintBands.h"
#include "platform/report/PrintGrid.h"
#include "platform/report/PrintService.h"
#include "platform/report/Renderer.h"

#include <QImage>
#include <QPainter>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rpt;

namespace {

// The grid most tests here print. It holds one case of each kind: a code table (1 shows as 男, 2 as
// 女), a number format, a hidden column that must stay off the paper, and a summary placed under
// the name column. Tests change their own copy of the definition, and some address columns by
// position, so the order matters.
dw::GridDef feeList()
{
    dw::GridDef d;
    d.name = "d_fee_list";
    d.title = "劳务费清单";
    d.columns = {
        dw::number("xh").header("编号"),
        dw::text("xm", 16).header("姓名"),
        dw::text("xbdm", 1).header("性别").codeTable({{"男", "1"}, {"女", "2"}}),
        dw::decimal("lwf", 2).header("劳务费(元)").displayFormat("#,##0.00"),
        dw::text("bz", 20).header("备注内部").hidden(),
    };
    d.summary = {dw::summary("n", "count(xh for all)").under("xm").label("总人数:")};
    return d;
}

class PrintGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Row i has the number 1000 + i, so the rows run from 1001 to 1120. Odd rows get code 1
        // and even rows code 2, which lets a filter on the code keep exactly 60.
        for (int i = 1; i <= 120; ++i) {
            // A row number of 0 adds the new row at the end; the tests count on 1001 coming first.
            const int row = grid.insertRow(0);
            grid.setItem(row, u"xh", dw::Value::integer(1000 + i));
            grid.setItem(row, u"xm", dw::Value::string(QString("人员%1").arg(i)));
            grid.setItem(row, u"xbdm", dw::Value::string(i % 2 ? "1" : "2"));
            // The raw number counts ten-thousandths. Row 1 gets 12345000 + 10000 = 12355000, which
            // is 1235.5 and prints as 1,235.50; each further row adds 1.
            grid.setItem(row, u"lwf", dw::Value::decimal(db::Decimal::fromRaw(12345000 + i * 10000)));
            grid.setItem(row, u"bz", dw::Value::string("不打印"));
        }
    }

    dw::Grid grid{feeList()};
    ScriptedPrinting printing;
};

TEST_F(PrintGridTest, HeadersOnEveryPageAndPageNumbersAtTheFoot)
{
    ASSERT_EQ(printGrid(grid), PrintResult::Printed);
    ASSERT_EQ(printing.jobs().size(), 1u);
    const auto &job = printing.jobs()[0];
    EXPECT_EQ(job.documentName, "劳务费清单");
    const int pages = pdftest::pageCount(job.file);
    // With a single page the loop below could not show that the headers repeat, so a shorter print
    // has to fail.
    ASSERT_GE(pages, 2);
    for (int p = 1; p <= pages; ++p) {
        const QString text = pdftest::pageText(job.file, p, true);
        EXPECT_TRUE(pdftest::inOrder(text, {"编号", "姓名", "性别", "劳务费(元)",
                                            QString("第 %1 页，共 %2 页").arg(p).arg(pages)}))
            << text.toStdString();
        EXPECT_FALSE(text.contains("备注内部")) << "hidden columns do not print";
        EXPECT_FALSE(text.contains("不打印"));
    }
    const QString first = pdftest::pageText(job.file, 1, true);
    // The second row is listed as well, so that both codes and the step from row to row are
    // checked, not only the first line.
    EXPECT_TRUE(pdftest::inOrder(first, {"1001", "人员1", "男", "1,235.50", "1002", "人员2", "女", "1,236.50"}))
        << first.toStdString();
    const QString last = pdftest::pageText(job.file, pages, true);
    // The summary has to follow the last row, and it counts the rows of the whole grid, not those
    // of the last page.
    EXPECT_TRUE(pdftest::inOrder(last, {"1120", "人员120", "总人数:120"})) << last.toStdString();
}

TEST_F(PrintGridTest, PrintsTheRowsInViewInTheOrderShown)
{
    // Setting the expression only stores it, with 1 for success; the call to filter() applies it.
    // Sorting works in the same two steps.
    ASSERT_EQ(grid.setFilter("xbdm='2'"), 1);
    grid.filter();
    ASSERT_EQ(grid.setSort("xh D"), 1);
    grid.sort();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("grid.pdf");
    QString error;
    ASSERT_TRUE(printGridToPdf(grid, pdf, &error)) << error.toStdString();
    const QString text = pdftest::text(pdf, true);
    // The filter keeps the even numbers and the sort turns them round, so the print starts 1120,
    // 1118, 1116. The number 1119 belongs to a row filtered out, and the summary drops from 120 to
    // 60 with it.
    EXPECT_TRUE(pdftest::inOrder(text, {"1120", "1118", "1116"})) << text.left(400).toStdString();
    EXPECT_FALSE(text.contains("1119"));
    EXPECT_TRUE(text.contains("总人数:60"));
}

TEST_F(PrintGridTest, HeadersOfTwoLinesPrintBothLines)
{
    dw::GridDef d = feeList();
    // Index 3 is the fee column. The line break in its heading has to make the header band taller,
    // and both parts must reach the page.
    d.columns[3].header("应发\n劳务费(元)");
    dw::Grid g(d);
    const Report r = gridReport(g);
    EXPECT_GT(r.def().header.height, 100);
    QTemporaryDir dir;
    ASSERT_TRUE(writePdf(r, dir.filePath("two.pdf")));
    const QString text = pdftest::text(dir.filePath("two.pdf"), true);
    EXPECT_TRUE(pdftest::inOrder(text, {"应发", "劳务费(元)"})) << text.toStdString();
}

// Every column reaches the paper: upright when it fits, on its side, shrunk
// down to 70%, and beyond that in panels that repeat the key column. Every
// word lies on the sheet, every heading and value prints, and the page
// number stays on each sheet.
TEST_F(PrintGridTest, EveryColumnOfAWideGridReachesThePaper)
{
    // One width of grid and what its report should become. The two point sizes are the bounds for
    // the font, equal where the size must be exact, and 0 panels means that the columns are not
    // divided.
    struct Case {
        const char *what;
        int extra;                      // columns of 120 pixels added
        QPageLayout::Orientation paper;
        double minPoints, maxPoints;    // of the body text
        int panels;
    };
    // The added columns take 0, 720, 1200 and 2880 pixels. Body text is 10 points at full size, so
    // the limit of 70% gives 7: the third case may end anywhere from 7 to 9.9, while the last has
    // reached the limit and has to divide.
    const Case cases[] = {
        {"fits upright", 0, QPageLayout::Portrait, 10, 10, 0},
        {"fits on its side", 6, QPageLayout::Landscape, 10, 10, 0},
        {"shrinks to fit", 10, QPageLayout::Landscape, 7, 9.9, 0},
        {"continues in panels", 24, QPageLayout::Landscape, 7, 7, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dw::GridDef wide = feeList();
        for (int i = 0; i < c.extra; ++i)
            wide.columns.push_back(dw::text(QString("c%1").arg(i), 10).header(QString("列%1").arg(i)).widthPx(120));
        dw::Grid g(wide);
        for (int i = 1; i <= 60; ++i) {
            const int row = g.insertRow(0);
            g.setItem(row, u"xh", dw::Value::integer(1000 + i));
            g.setItem(row, u"xm", dw::Value::string(QString("人员%1").arg(i)));
            // Each value names its column and row, as v3r60 does for column 3 in row 60, so a
            // column lost on the way to the paper can be told from the text alone.
            for (int k = 0; k < c.extra; ++k)
                g.setItem(row, QString("c%1").arg(k), dw::Value::string(QString("v%1r%2").arg(k).arg(i)));
        }
        const Report r = gridReport(g);
        EXPECT_EQ(r.pageLayout().orientation(), c.paper);
        const Object &name = r.def().object("xm");
        EXPECT_GE(name.font.points, c.minPoints);
        EXPECT_LE(name.font.points, c.maxPoints);
        EXPECT_EQ(int(r.def().panels.size()), c.panels);
        // Nothing off the paper, cut or printed over another, at every size.
        const auto faults = checkLayout(r);
        EXPECT_TRUE(faults.empty()) << describe(faults, 8).toStdString();

        QTemporaryDir dir;
        const QString pdf = dir.filePath("wide.pdf");
        ASSERT_TRUE(writePdf(r, pdf));
        const int sheets = pdftest::pageCount(pdf);
        // The number of sheets that one page of rows takes. A report without panels has 0 of them
        // but still uses one sheet, and the divisions below need at least 1.
        const int perRows = std::max(1, c.panels);
        EXPECT_EQ(sheets % perRows, 0);
        const QSizeF page = pdftest::pageSize(pdf);
        for (const pdftest::Word &w : pdftest::words(pdf))
            EXPECT_LE(w.xMax, page.width()) << w.text.toStdString() << " off the sheet " << w.page;
        // Each sheet: its page number, the key column, and the rows of its
        // page of rows (the panels of one page of rows start on the same row).
        auto firstNumber = [&](int p) {
            return QRegularExpression("\\b1\\d{3}\\b").match(pdftest::pageText(pdf, p)).captured(0);
        };
        QString all;
        for (int p = 1; p <= sheets; ++p) {
            const QString text = pdftest::pageText(pdf, p, true);
            all += text;
            EXPECT_TRUE(text.contains(QString("第 %1 页，共 %2 页").arg(p).arg(sheets))) << text.toStdString();
            EXPECT_TRUE(text.contains("编号")) << text.toStdString();
            // The second argument is the first sheet of the same group. With three panels, sheet 5
            // gives (5 - 1) / 3 * 3 + 1 = 4, so sheets 4, 5 and 6 must all start on the row that
            // sheet 4 starts on.
            EXPECT_EQ(firstNumber(p), firstNumber((p - 1) / perRows * perRows + 1)) << p;
            // Sheets after the first of a group hold the later columns. The name column is on the
            // first, so a name here would mean that more than the key was repeated.
            if ((p - 1) % perRows > 0)
                EXPECT_FALSE(text.contains(QRegularExpression("人员\\d"))) << "only the key repeats";
        }
        EXPECT_EQ(firstNumber(1), "1001");
        for (const char *heading : {"姓名", "性别", "劳务费(元)", "人员60"})
            EXPECT_TRUE(all.contains(heading)) << heading;
        for (int k = 0; k < c.extra; ++k) {
            EXPECT_TRUE(all.contains(QString("列%1").arg(k))) << k;
            EXPECT_TRUE(all.contains(QString("v%1r60").arg(k))) << k;
        }
    }
}

// Values wider than their columns (a column of a width of its own, a name
// read through a code table) print whole, smaller and over more lines; the
// current row prints in the colours of the others, not the screen's
// selection colour.
TEST_F(PrintGridTest, LongValuesPrintWholeAndTheCurrentRowUnmarked)
{
    const QString longName = QStringLiteral("湖南省长沙市岳麓区湖南师范大学附属中学博才实验中学梅溪湖校区高中部暨国际部教育教学研究中心办公室一");
    dw::GridDef d;
    d.name = "d_units";
    d.columns = {
        dw::text("dm", 9).header("代码"),
        dw::text("mc", 50).header("名称").widthPx(180),
        dw::text("lx", 1).header("类型").codeTable({{longName, "1"}, {"小学", "2"}}).widthPx(90),
        dw::text("dh", 20).header("值班电话").widthPx(60),
    };
    const qint64 selection = 0xFF0000; // blue (Windows colour numbers are BGR)
    // The expression gives the current row 16711680, which is 0xFF0000, and the others 16777215,
    // which is white. On the screen the current row would be blue.
    d.background = QStringLiteral("if(currentrow()=getrow(), %1, 16777215)").arg(selection);
    dw::Grid g(d);
    // Long and short values alternate so that tall and plain rows meet. Row index 3 has the long
    // name twice, once as text and once through the code table.
    for (int i = 0; i < 40; ++i) {
        const int row = g.insertRow(0);
        g.setItem(row, u"dm", dw::Value::string(QString("43010200%1").arg(i % 10)));
        g.setItem(row, u"mc", dw::Value::string(i % 2 ? longName : QStringLiteral("一中")));
        g.setItem(row, u"lx", dw::Value::string(i % 3 ? "2" : "1"));
        g.setItem(row, u"dh", dw::Value::string("07318888888812345678"));
    }
    // The first row is made current because only the first page is drawn below; a current row
    // further down could miss that page and prove nothing.
    g.setRow(1);
    const Report r = gridReport(g);
    const auto faults = checkLayout(r);
    EXPECT_TRUE(faults.empty()) << describe(faults, 8).toStdString();

    // Draws the first page on a white image and counts the pixels of exactly the selection's blue.
    // The inner block ends the painter before the image is read.
    const auto bluePixels = [](const Report &report) {
        QImage page(800, 1100, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            const Layout layout = report.layout();
            Renderer renderer(layout, QString());
            renderer.drawPage(painter, 0);
        }
        int blue = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                blue += page.pixelColor(x, y) == QColor(0, 0, 255) ? 1 : 0;
        return blue;
    };
    EXPECT_EQ(bluePixels(r), 0);
    // The same rows in a free-form band layout, as the arrangement prints them.
    dw::BandLayout bands;
    bands.detailHeight = 80;
    bands.detail = {dw::bandColumn("dm", 0, 4, 300, 72), dw::bandColumn("mc", 310, 4, 900, 72)};
    EXPECT_EQ(bluePixels(bandReport(g, bands, QStringLiteral("单位"))), 0);
}

TEST_F(PrintGridTest, ReportsOverAGridReadItsComputedFieldsAndCurrentRow)
{
    dw::GridDef d = feeList();
    d.computedFields = {dw::computed("double_fee", "lwf * 2")};
    dw::Grid g(d);
    const int row = g.insertRow(0);
    g.setItem(row, u"lwf", dw::Value::decimal(db::Decimal(5)));
    g.setRow(row);
    // The report's rows count from 0 while the grid's count from 1, so the same row is 0 for its
    // values and 1 as the current row. The computed field appears as one more column, with 5 * 2 =
    // 10.
    GridRows rows(g);
    ASSERT_EQ(rows.rowCount(), 1);
    const int c = rows.column(u"double_fee");
    ASSERT_GE(c, 0);
    EXPECT_EQ(rows.value(0, c).toInteger(), 10);
    EXPECT_EQ(rows.currentRow(), 1);
    // The text is optional, and a missing one becomes an empty string, so the comparison fails
    // instead of the access. The column's format turns 5 into 5.00.
    EXPECT_EQ(rows.displayText(0, rows.column(u"lwf")).value_or(""), "5.00");
}

TEST(GridLookupTest, NamesComeFromTheListGridAsItIsNow)
{
    dw::GridDef d;
    d.name = "d_gzdw_lb";
    d.columns = {dw::text("gzdwdm", 9), dw::text("gzdwmc", 50)};
    dw::Grid list(d);
    for (auto [code, name] : {std::pair{"100000001", "第一中学  "}, std::pair{"100000002", "第二中学"}}) {
        const int r = list.insertRow(0);
        list.setItem(r, u"gzdwdm", dw::Value::string(code));
        list.setItem(r, u"gzdwmc", dw::Value::string(name));
    }
    // The lookup is a function from code to name. It drops the spaces after a name, gives back a
    // code it does not find, as with 999, and makes a null value an empty text.
    const auto name = lookupIn(list, u"gzdwdm", u"gzdwmc");
    EXPECT_EQ(name(dw::Value::string("100000002")), "第二中学");
    EXPECT_EQ(name(dw::Value::string("100000001")), "第一中学");
    EXPECT_EQ(name(dw::Value::string("999")), "999");
    EXPECT_EQ(name(dw::Value()), "");
}

// A nested report may read rows it retrieves into a grid of its own; the
// report keeps that grid alive.
TEST(GridRowsTest, NestedReportsReadGridsTheyOwn)
{
    ScriptedPrinting printing;
    auto duties = std::make_shared<ReportDef>();
    duties->detail.height = 80;
    duties->detail.column("xm", 0, 0, 600, 76);
    ReportDef d;
    d.pageSize = QPageSize(QPageSize::A4);
    d.detail.height = 100;
    // The outer row's xh is handed to the function as its first argument, so the 7 below shows up
    // in each nested name. Three nested rows of 80 need 240, more than the 100 set aside here, and
    // all three still have to print.
    d.detail.report("d_1", duties, {"xh"},
                    [](const std::vector<dw::Value> &args) {
                        auto g = std::make_shared<dw::Grid>(feeList());
                        for (int i = 1; i <= 3; ++i) {
                            const int r = g->insertRow(0);
                            g->setItem(r, u"xm", dw::Value::string(QString("第%1人之%2").arg(args[0].toInteger()).arg(i)));
                        }
                        // The local pointer ends with this function, so the rows must share
                        // ownership of the grid; a plain reference would be left pointing at a
                        // destroyed grid when the report is laid out.
                        return std::make_shared<GridRows>(std::shared_ptr<const dw::Grid>(g));
                    },
                    0, 0, 600, 100);
    auto people = std::make_shared<TableRows>(QStringList{"xh"});
    people->addRow({7});
    Report r(d, people);
    QTemporaryDir dir;
    ASSERT_TRUE(writePdf(r, dir.filePath("nested.pdf")));
    const QString text = pdftest::text(dir.filePath("nested.pdf"));
    EXPECT_TRUE(pdftest::inOrder(text, {"第7人之1", "第7人之2", "第7人之3"})) << text.toStdString();
}

} // namespace
