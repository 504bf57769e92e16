// The layout check: what lies off the paper, texts cut by their boxes and
// texts printed over each other are found, measured in the installed fonts;
// a report that prints whole yields nothing.
#include "platform/report/LayoutCheck.h"
#include "platform/report/PrintService.h"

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
// box is tall enough, and nothing is cut; one that cannot fit at half its
// size is cut as before.
TEST_F(LayoutCheckTest, FittedTextsAreSetSmallerRatherThanCut)
{
    const QString exam = QStringLiteral("2024年普通高等学校招生全国统一考试暨高中学业水平选择性考试");
    struct Case {
        int width, height;
        bool fit;
        std::vector<LayoutFault::Kind> faults;
    };
    const Case cases[] = {
        {900, 100, false, {LayoutFault::Cut}}, // cut at its box
        {900, 100, true, {}},                  // two lines, smaller
        {1500, 76, true, {}},                  // one line, smaller
        {300, 76, true, {LayoutFault::Cut}},   // not even at half its size
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.fit ? " fitted" : ""));
        ReportDef d;
        d.detail.height = 120;
        d.detail.column(QStringLiteral("xm"), 100, 4, c.width, c.height).points(12).box().fitted(c.fit);
        d.detail.text(QStringLiteral("after"), QStringLiteral("监考员"), 100 + c.width + 20, 4, 400, 76);
        const auto faults = checkLayout(Report(d, names({exam, QStringLiteral("2024年高考")})));
        EXPECT_EQ(kinds(faults), c.faults) << describe(faults).toStdString();
    }
}

} // namespace
