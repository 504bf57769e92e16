// The layout check: what lies off the paper, texts cut by their boxes and
// texts printed over each other are found, measured in the installed fonts;
// a report that prints whole yields nothing; rows grown for their longest
// value print it whole.
#include "platform/report/LayoutCheck.h"
#include "platform/report/PrintService.h"
#include "platform/report/Report.h"
#include "platform/report/Renderer.h"

#include <gtest/gtest.h>

using namespace rpt;

namespace {

class LayoutCheckTest : public ::testing::Test {
protected:
    ScriptedPrinting printing; // A4 portrait: 3629 x 4585 layout units
};

std::shared_ptr<TableRows> names(const QStringList &values)
{
    auto rows = std::make_shared<TableRows>(QStringList{QStringLiteral("xm")});
    for (const QString &v : values)
        rows->addRow({v});
    return rows;
}

std::vector<LayoutFault::Kind> kinds(const std::vector<LayoutFault> &faults)
{
    std::vector<LayoutFault::Kind> out;
    for (const LayoutFault &f : faults)
        out.push_back(f.kind);
    return out;
}

TEST_F(LayoutCheckTest, WholeReportYieldsNothing)
{
    ReportDef d;
    d.header.height = 200;
    d.header.text(QStringLiteral("t"), QStringLiteral("考点工作人员名册"), 0, 16, 3400, 144).points(20).center();
    d.detail.height = 88;
    d.detail.column(QStringLiteral("xm"), 0, 4, 600, 76).box();
    d.detail.text(QStringLiteral("after"), QStringLiteral("监考员"), 700, 4, 600, 76);
    d.footer.height = 100;
    d.footer.compute(QStringLiteral("page_1"), QStringLiteral("'第 ' + page() + '页，共 ' + pageCount() + '页'"), 2000,
                     12, 1400, 84).right();
    const auto faults = checkLayout(Report(d, names({QStringLiteral("欧阳娜娜"), QStringLiteral("张三")})));
    EXPECT_TRUE(faults.empty()) << describe(faults).toStdString();
}

TEST_F(LayoutCheckTest, FindsWhatLiesOffThePaper)
{
    ReportDef d;
    d.detail.height = 88;
    d.detail.column(QStringLiteral("xm"), 3400, 4, 600, 76);              // text runs past the right edge
    d.detail.rect(QStringLiteral("frame"), 3300, 0, 400, 88).box();       // box past the right edge
    d.detail.line(QStringLiteral("rule"), 0, 0, 3000, 0);                 // inside
    d.detail.text(QStringLiteral("short"), QStringLiteral("甲"), 3000, 4, 1000, 76); // wide box, text inside
    const auto faults = checkLayout(Report(d, names({QStringLiteral("欧阳娜娜")})));
    ASSERT_EQ(faults.size(), 2u) << describe(faults).toStdString();
    EXPECT_EQ(faults[0].kind, LayoutFault::OffPaper);
    EXPECT_EQ(faults[1].kind, LayoutFault::OffPaper);
    QStringList objects{faults[0].object, faults[1].object};
    objects.sort();
    EXPECT_EQ(objects, (QStringList{QStringLiteral("frame"), QStringLiteral("xm")}));
}

// Names with ideographs beyond the basic plane print in a font that has
// them (U+20000, the first of extension B, which the CJK faces lack) in
// either face and weight; a character no installed font draws is named.
TEST_F(LayoutCheckTest, RareIdeographsFindAFontAndAGlyphNoFontHasIsNamed)
{
    ReportDef d;
    d.detail.height = 88;
    d.detail.column(QStringLiteral("xm"), 100, 4, 1200, 76);
    d.detail.column(QStringLiteral("xm2"), 1400, 4, 1200, 76).face(QStringLiteral("宋体")).bold();
    auto rows = std::make_shared<TableRows>(QStringList{QStringLiteral("xm"), QStringLiteral("xm2")});
    const QString rare = QStringLiteral("万辉彧\U00020000");
    rows->addRow({rare, rare});
    rows->addRow({QStringLiteral("张三\U0010FFFD"), QStringLiteral("李四")});
    const auto faults = checkLayout(Report(d, rows));
    ASSERT_EQ(kinds(faults), std::vector<LayoutFault::Kind>{LayoutFault::NoGlyph}) << describe(faults).toStdString();
    EXPECT_EQ(faults[0].missing, QStringLiteral("\U0010FFFD"));
    EXPECT_EQ(faults[0].object, QStringLiteral("xm"));
    EXPECT_NE(describe(faults).indexOf(QStringLiteral("U+10FFFD")), -1) << describe(faults).toStdString();
}

TEST_F(LayoutCheckTest, FindsTextsCutByTheirBoxes)
{
    // 19 digits at 9 points need about 480 units across; 300 cut them.
    ReportDef d;
    d.detail.height = 88;
    d.detail.column(QStringLiteral("xm"), 100, 4, 300, 76).points(9).box();
    const auto faults = checkLayout(
        Report(d, names({QStringLiteral("6222021234567890123"), QStringLiteral("62220212")})));
    ASSERT_EQ(kinds(faults), std::vector<LayoutFault::Kind>{LayoutFault::Cut}) << describe(faults).toStdString();
    EXPECT_EQ(faults[0].text, QStringLiteral("6222021234567890123"));
    EXPECT_EQ(faults[0].page, 1);
}

TEST_F(LayoutCheckTest, FindsTextsPrintedOverEachOther)
{
    // Brackets at fixed places around a wide centred box: a long exam name
    // runs under them; a short one stands between them.
    ReportDef d;
    d.header.height = 100;
    d.header.text(QStringLiteral("open"), QStringLiteral("("), 1200, 4, 40, 76).right();
    d.header.column(QStringLiteral("xm"), 0, 4, 3400, 76).center();
    d.header.text(QStringLiteral("close"), QStringLiteral(")"), 2160, 4, 40, 76);
    d.detail.height = 88;
    {
        const auto faults = checkLayout(Report(d, names({QStringLiteral("2024年普通高等学校招生全国统一考试")})));
        ASSERT_EQ(faults.size(), 2u) << describe(faults).toStdString();
        for (const LayoutFault &f : faults) {
            EXPECT_EQ(f.kind, LayoutFault::Overlap);
            EXPECT_TRUE((f.object == QStringLiteral("xm")) != (f.other == QStringLiteral("xm")));
        }
    }
    {
        const auto faults = checkLayout(Report(d, names({QStringLiteral("2024年高考")})));
        EXPECT_TRUE(faults.empty()) << describe(faults).toStdString();
    }
}

// A fitted text wider than its box is set smaller, over two lines where the
// box is tall enough (closer than the font's line spacing where that alone
// leaves too few), and nothing is cut; one that cannot fit at half its size
// is cut as before. A box may let its text go below the legible size, to a
// floor.
TEST_F(LayoutCheckTest, FittedTextsAreSetSmallerRatherThanCut)
{
    const QString exam = QStringLiteral("2024年普通高等学校招生全国统一考试暨高中学业水平选择性考试");
    struct Case {
        int width, height;
        bool fit;
        double least; // Object::leastPoints
        std::vector<LayoutFault::Kind> faults;
    };
    const Case cases[] = {
        {900, 120, false, 0, {LayoutFault::Cut}}, // cut at its box
        {900, 120, true, 0, {}},                  // two lines, smaller
        {900, 100, true, 0, {}},                  // two lines set closer
        {900, 80, true, 0, {LayoutFault::Cut}},   // two lines only below a legible size
        {1500, 76, true, 0, {}},                  // one line, smaller
        {300, 76, true, 0, {LayoutFault::Cut}},   // not even at half its size
        {1200, 76, true, 0, {LayoutFault::Cut}},  // only below a legible size: cut, not shrunk out of sight
        {1200, 76, true, 6, {}},                  // below it, down to the box's own least
        {400, 76, true, 6, {LayoutFault::Cut}},   // not even at that
        {400, 76, true, 4, {LayoutFault::Cut}},   // nor below the floor of every box
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.fit ? " fitted" : "") << " down to "
                                        << c.least);
        ReportDef d;
        d.detail.height = 120;
        Object &o = d.detail.column(QStringLiteral("xm"), 100, 4, c.width, c.height).points(12).box().fitted(c.fit);
        o.leastPoints = c.least;
        d.detail.text(QStringLiteral("after"), QStringLiteral("监考员"), 100 + c.width + 20, 4, 400, 76);
        const auto faults = checkLayout(Report(d, names({exam, QStringLiteral("2024年高考")})));
        EXPECT_EQ(kinds(faults), c.faults) << describe(faults).toStdString();
    }
}

// A character beyond the basic plane (𠮷, a surname) is set smaller and
// wrapped like any other, never split between two lines.
TEST_F(LayoutCheckTest, FittedTextsWithCharactersBeyondTheBasicPlane)
{
    const QString site = QStringLiteral("湖南省长沙市开福区长沙市第一中学%1金山桥校区国家教育考试标准化考点");
    for (const QString &c : {QStringLiteral("吉"), QStringLiteral("𠮷")})
        for (const auto &[width, height] : {std::pair{1800, 76}, std::pair{900, 120}}) {
            SCOPED_TRACE(testing::Message() << c.toStdString() << " in " << width << " x " << height);
            ReportDef d;
            d.detail.height = 130;
            d.detail.column(QStringLiteral("xm"), 100, 4, width, height).points(12).box().fitted();
            Report report(d, names({site.arg(c), site.arg(c + c + c)}));
            const auto faults = checkLayout(report);
            EXPECT_TRUE(faults.empty()) << describe(faults).toStdString();
        }
}

// Fitted text stops at a legible size; text set smaller than that by its
// definition is a fault of the layout.
TEST_F(LayoutCheckTest, FindsTextTooSmallToRead)
{
    for (const double points : {6.0, 7.0}) {
        ReportDef d;
        d.detail.height = 88;
        d.detail.column(QStringLiteral("xm"), 100, 4, 1200, 76).points(points);
        const auto faults = checkLayout(Report(d, names({QStringLiteral("欧阳娜娜")})));
        EXPECT_EQ(kinds(faults), points < LegiblePoints ? std::vector<LayoutFault::Kind>{LayoutFault::Small}
                                                        : std::vector<LayoutFault::Kind>{})
            << points << " pt: " << describe(faults).toStdString();
    }
    // A fitted box that may go smaller is read down to its least, never
    // below the floor of every box.
    for (const double points : {6.0, 5.5}) {
        ReportDef d;
        d.detail.height = 88;
        d.detail.column(QStringLiteral("xm"), 100, 4, 1200, 76).points(points).fittedDownTo(5);
        const auto faults = checkLayout(Report(d, names({QStringLiteral("欧阳娜娜")})));
        EXPECT_EQ(kinds(faults), points < SmallestPoints ? std::vector<LayoutFault::Kind>{LayoutFault::Small}
                                                         : std::vector<LayoutFault::Kind>{})
            << points << " pt: " << describe(faults).toStdString();
    }
}

// A rule through the glyphs of a text is a fault; rules beside, above and
// below it are the table's lines.
TEST_F(LayoutCheckTest, FindsTextsCrossedByRules)
{
    struct Case {
        const char *what;
        int x1, y1, x2, y2;
        bool crosses;
    };
    const Case cases[] = {
        {"across its middle", 0, 40, 2000, 40, true}, {"down its middle", 250, 0, 250, 100, true},
        {"under it", 0, 96, 2000, 96, false},         {"above it", 0, 1, 2000, 1, false},
        {"beside it", 90, 0, 90, 100, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ReportDef d;
        d.detail.height = 100;
        d.detail.column(QStringLiteral("xm"), 100, 4, 600, 76);
        d.detail.line(QStringLiteral("rule"), c.x1, c.y1, c.x2, c.y2);
        const auto faults = checkLayout(Report(d, names({QStringLiteral("欧阳娜娜")})));
        EXPECT_EQ(kinds(faults),
                  c.crosses ? std::vector<LayoutFault::Kind>{LayoutFault::OverRule} : std::vector<LayoutFault::Kind>{})
            << describe(faults).toStdString();
    }
    // The edges of a ruled cell too low for its text.
    ReportDef d;
    d.detail.height = 88;
    d.detail.column(QStringLiteral("xm"), 100, 4, 600, 30).box();
    const auto faults = checkLayout(Report(d, names({QStringLiteral("欧阳娜娜")})));
    EXPECT_EQ(kinds(faults), std::vector<LayoutFault::Kind>{LayoutFault::OverRule}) << describe(faults).toStdString();
}

// A column object whose column the rows lack prints empty on every row,
// whatever the rows hold.
TEST_F(LayoutCheckTest, FindsColumnsTheRowsLack)
{
    ReportDef d;
    d.detail.height = 88;
    d.detail.column(QStringLiteral("xm"), 100, 4, 600, 76);
    d.detail.column(QStringLiteral("y_xm"), 800, 4, 600, 76);
    d.detail.column(QStringLiteral("y_xm2"), 1500, 4, 600, 76).hidden();
    const auto faults = checkLayout(Report(d, names({QStringLiteral("欧阳娜娜")})));
    ASSERT_EQ(kinds(faults), std::vector<LayoutFault::Kind>{LayoutFault::NoColumn}) << describe(faults).toStdString();
    EXPECT_EQ(faults[0].object, QStringLiteral("y_xm"));
}

} // namespace

namespace {

// Rows grown for the longest value: a one-line row holds everyday names, a
// name of 16 with 𠮷 makes every row tall enough for it in small print, and
// only what reaches the band's foot grows with the row.
TEST_F(LayoutCheckTest, RowsGrowForTheLongestFittedValue)
{
    const auto def = [] {
        ReportDef d;
        d.detail.height = 88;
        d.detail.column(QStringLiteral("xm"), 0, 4, 300, 76).points(9).box();
        d.detail.text(QStringLiteral("mark"), QStringLiteral("甲"), 400, 4, 200, 40);
        return d;
    };
    {
        Report r(def(), names({QStringLiteral("欧阳娜娜"), QStringLiteral("张三")}));
        growRowsToFit(r, {QStringLiteral("xm")});
        EXPECT_EQ(r.def().detail.height, 88);
        EXPECT_TRUE(r.object(QStringLiteral("xm")).fit);
        EXPECT_TRUE(checkLayout(r).empty()) << describe(checkLayout(r), 8).toStdString();
    }
    const QString longest = QStringLiteral("欧阳𠮷阿卜杜热合曼买买提艾力克娜");
    ASSERT_EQ(longest.toUcs4().size(), 16);
    Report plain(def(), names({QStringLiteral("张三"), longest}));
    EXPECT_FALSE(checkLayout(plain).empty());
    Report r(def(), names({QStringLiteral("张三"), longest}));
    growRowsToFit(r, {QStringLiteral("xm")});
    EXPECT_GT(r.def().detail.height, 88);
    EXPECT_EQ(r.object(QStringLiteral("xm")).height, 76 + r.def().detail.height - 88);
    EXPECT_EQ(r.object(QStringLiteral("mark")).height, 40);
    const auto faults = checkLayout(r);
    EXPECT_TRUE(faults.empty()) << describe(faults, 8).toStdString();
}

} // namespace
