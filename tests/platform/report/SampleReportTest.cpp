// One PDF per sample layout, read back with pdftotext: the right text, in the
// right order, on the right pages, in a CJK font.
#include "PdfTools.h"
#include "Samples.h"

#include "platform/AppClock.h"
#include "platform/report/PdfText.h"
#include "platform/report/Printing.h"
#include "platform/report/PrintService.h"
#include "platform/report/Report.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rpt;

namespace {

// Each test gets its own fixture: it writes a Report to a PDF in `dir` and reads that file back
// through pdftest. The folder is deleted with the fixture, so the PDF has to be read before the
// test body ends.
class SampleReportTest : public ::testing::Test {
protected:
    // An ASSERT cannot stand in a function that returns a value, so a failed write is only
    // recorded and the caller carries on with the path.
    QString write(const Report &r, const QString &name)
    {
        const QString path = dir.filePath(name);
        QString error;
        EXPECT_TRUE(writePdf(r, path, &error)) << error.toStdString();
        // The variable names an existing folder. QFile::copy does not overwrite, so a PDF kept
        // from an earlier run stays until it is deleted.
        if (!qEnvironmentVariableIsEmpty("RUVO_KEEP_PDF"))
            QFile::copy(path, QDir(qEnvironmentVariable("RUVO_KEEP_PDF")).filePath(name));
        return path;
    }

    QTemporaryDir dir;
    ScriptedPrinting printing;
};

TEST_F(SampleReportTest, RosterPrintsSitesPostsCountsAndPageLines)
{
    // 2 sites x 2 posts x 3 people make 12 rows, numbered 1000 to 1011. The second site starts at
    // 1006, and the counts come to 3, 3, 6 and 12.
    Report r(samples::roster(), samples::rosterRows(2, 2, 3));
    const QString pdf = write(r, "roster.pdf");
    ASSERT_EQ(pdftest::pageCount(pdf), 2); // a page per site
    const QString today = platform::AppClock::today().toString("yyyy-MM-dd");
    const QString page1 = pdftest::pageText(pdf, 1, true);
    EXPECT_TRUE(pdftest::inOrder(page1, {"考点工作人员名册", "2024年高考", "考点名称：", "第1考点",
                                         "工作岗位", "编号", "姓名", "性别", "工作单位", "手机号码",
                                         "保密员", "1000", "男", "小计：", "3",
                                         "监考员", "1003", "女", "小计：", "3", "合计：", "6",
                                         "打印时间:" + today, "第1页,共 2页"}))
        << page1.toStdString();
    EXPECT_FALSE(page1.contains("第2考点"));
    const QString page2 = pdftest::pageText(pdf, 2, true);
    EXPECT_TRUE(pdftest::inOrder(page2, {"考点工作人员名册", "第2考点", "保密员", "1006", "合计：", "6",
                                         "总计：", "12", "第2页,共 2页"}))
        << page2.toStdString();
    bool cjk = false;
    for (const QString &f : pdftest::fonts(pdf))
        cjk = cjk || f.contains("CJK");
    EXPECT_TRUE(cjk) << pdftest::fonts(pdf).join(',').toStdString();
}

TEST_F(SampleReportTest, NewspaperListShowsObjectsWhereTheyWereMoved)
{
    Report r(samples::drawList(), samples::drawRows(60));
    // As the display does for one session without a third member.
    r.object("y_xm3").x = -1000;
    r.object("y_xm3_t").x = -1000;
    // At x -1000 an object 251 wide ends at -749, outside its column. The loop moves kc1 too; the
    // lines after it bring kc1 back to 864, the place y_xm3 has left.
    for (int n = 1; n <= 10; ++n) {
        r.object(QString("kc%1").arg(n)).x = -1000;
        r.object(QString("kc%1_t").arg(n)).x = -1000;
    }
    r.object("kc1").x = 864;
    r.object("kc1_t").x = 864;
    r.object("kc1").color = QColor(255, 0, 0);
    const QString pdf = write(r, "draw.pdf");
    ASSERT_EQ(pdftest::pageCount(pdf), 1); // 25 rows x 4 columns hold 60
    const auto words = pdftest::words(pdf);
    // In the second newspaper column x -1000 comes to 1200 - 1000 = 200, still on the paper, so
    // these checks also cover objects moved out of a later column.
    EXPECT_EQ(pdftest::find(words, "监考员丙"), nullptr);
    EXPECT_EQ(pdftest::find(words, "第2场"), nullptr);
    // The session heading stands at its run-time x in every newspaper column.
    const double pt = 72.0 / kLayoutPerInchX;
    int headings = 0;
    for (const auto &w : words)
        if (w.text == "第1场") {
            // `headings` doubles as the column index, so the words must arrive from left to right.
            // The third box starts at 110 + 864 + 2 * 1200 = 3374 layout units. The text is
            // centred in it, so only the edges of the box are tested.
            const double left = (110 + 864 + headings * 1200) * pt;
            EXPECT_GT(w.xMin, left - 1);
            EXPECT_LT(w.xMax, left + 251 * pt + 1);
            ++headings;
        }
    // 60 rows take 25 + 25 + 10 places, so the fourth column has no rows and still carries its
    // heading.
    EXPECT_EQ(headings, 4);
    // Rows run down column 1 (1 ... 25), then column 2 (26 ...).
    const auto *g1 = pdftest::find(words, "甲1");
    const auto *g25 = pdftest::find(words, "甲25");
    const auto *g26 = pdftest::find(words, "甲26");
    ASSERT_TRUE(g1 && g25 && g26);
    EXPECT_NEAR(g1->xMin, g25->xMin, 0.5);
    EXPECT_GT(g25->yMin, g1->yMin);
    EXPECT_NEAR(g26->yMin, g1->yMin, 0.5);
    EXPECT_NEAR(g26->xMin - g1->xMin, 1200 * pt, 0.5);
    // Room numbers without leading zeros; ks_id below the band is never shown.
    EXPECT_NE(pdftest::find(words, "101"), nullptr);
    // This is the gzdwdm value of each row. Its object sits at y 116 in a detail band 88 high,
    // past the band's end.
    EXPECT_EQ(pdftest::find(words, "100000001"), nullptr);
}

TEST_F(SampleReportTest, BadgeOnItsOwnPageWithPhotoAndGroupLineForInvigilators)
{
    // QImage::save does not create folders, so tx has to exist first. The row names the picture
    // with a backslash, tx\1001.png, and it must still be found here.
    QDir(dir.path()).mkpath("tx");
    QImage photo(120, 160, QImage::Format_RGB32);
    photo.fill(QColor(40, 90, 160));
    ASSERT_TRUE(photo.save(dir.filePath("tx/1001.png")));
    Report r(samples::badge(), samples::badgeRows());
    r.setPictureFolder(dir.path());
    const QString pdf = write(r, "badge.pdf");
    ASSERT_EQ(pdftest::pageCount(pdf), 2);
    const QSizeF size = pdftest::pageSize(pdf);
    EXPECT_NEAR(size.width(), 95 / 25.4 * 72, 1);
    EXPECT_NEAR(size.height(), 125 / 25.4 * 72, 1);
    EXPECT_EQ(pdftest::imageCount(pdf), 1); // the second person has no photo
    const QString first = pdftest::pageText(pdf, 1);
    EXPECT_TRUE(pdftest::inOrder(first, {"张伟", "第一中学考点", "组别：", "3", "组", "乙"})) << first.toStdString();
    const QString second = pdftest::pageText(pdf, 2);
    EXPECT_TRUE(pdftest::inOrder(second, {"王芳", "第一中学考点"})) << second.toStdString();
    EXPECT_FALSE(second.contains("组别")) << "no group line for other posts";
    // The name stands 15.87 mm from the left edge of the badge, plus the margin.
    const auto words = pdftest::words(pdf);
    const auto *name = pdftest::find(words, "张伟");
    ASSERT_NE(name, nullptr);
    // The margin is 635 and the object's x 1587, in thousandths of a centimetre: 22.22 mm
    // together, or about 63 points.
    EXPECT_NEAR(name->xMin, (6.35 + 15.87) / 25.4 * 72, 1);
}

TEST_F(SampleReportTest, FeeTallyHasYearSubtotalsAndGrandTotals)
{
    Report r(samples::feeTally(), samples::feeRows());
    const QString pdf = write(r, "fees.pdf");
    const QString text = pdftest::text(pdf, true);
    // For 2022 the fees are 400 + 300 = 700, less 30 + 20 = 50, which leaves 650. The total label
    // has spaces inside it and is read back as two words.
    EXPECT_TRUE(pdftest::inOrder(text, {"考试工作人员劳务费统计表", "编号：", "1001", "姓名：", "张伟",
                                        "应发劳务费", "(元)", "2022年高考", "2022-06-07", "400", "30", "370",
                                        "2022年中考", "2022年小计", "700", "50", "650",
                                        "2023年高考", "2023年自考", "1,200", "2023年成考", "2023年小计", "1,900", "70", "1,830",
                                        "合", "计", "2,600", "120", "2,480", "第1页，共 1页"}))
        << text.toStdString();
}

TEST_F(SampleReportTest, NestedArchiveRepeatsTheFooterOnEveryPage)
{
    // Person 1's 30 duties do not fit on one page, so the last of them run on to page 2, where
    // person 2 follows.
    Report r(samples::archive([](qint64 xh) { return xh == 1 ? 30 : 2; }), samples::archivePeople({1, 2}));
    const QString pdf = write(r, "archive.pdf");
    ASSERT_EQ(pdftest::pageCount(pdf), 2);
    const QString today = platform::AppClock::today().toString("yyyy-MM-dd");
    const QString page1 = pdftest::pageText(pdf, 1);
    EXPECT_TRUE(pdftest::inOrder(page1, {"考试工作人员履职档案", "编", "号", "1", "姓名", "人员1", "身份证号",
                                         "履职情况", "2020年02月01日被聘为考试1第二中学考点监考员",
                                         "履职评价：优秀(记录1-1)", "打印时间：" + today, "第1页，共2页"}))
        << page1.toStdString();
    const QString page2 = pdftest::pageText(pdf, 2);
    EXPECT_TRUE(pdftest::inOrder(page2, {"记录1-30", "考试工作人员履职档案", "人员2", "履职情况", "记录2-1",
                                         "记录2-2", "第2页，共2页"}))
        << page2.toStdString();
}

// The text layer reads back as drawn: characters whose glyphs the CJK fonts
// share with radicals, and characters beyond the basic plane (U+2C79F,
// U+20BB7) in body and bold faces, whatever order they are first drawn in.
TEST_F(SampleReportTest, TextReadsBackAsWritten)
{
    struct Line {
        const char *text, *face;
        bool bold;
    };
    // The two rare characters come in one order in the regular face and in the reverse order in
    // the bold one, so a mapping that depended on first use would show up.
    const Line lines[] = {
        {"第1页 黑体 长门马见 一二三", "Tahoma", false},
        {"宋体的页", "宋体", false},
        {"陈\U0002C79F 王\u4DAE 字 \U00020BB7", "Tahoma", false},
        {"\U00020BB7\U0002C79F陈", "Tahoma", true},
        {"万辉彧\U00020000", "宋体", false},
        {"万辉彧\U00020000", "Tahoma", true},
    };
    ReportDef d;
    d.pageSize = QPageSize(QPageSize::A4);
    d.orientation = QPageLayout::Portrait;
    // All six lines share one detail band, 600 high. The single row passed below makes it print
    // once; the row's xh is not shown.
    d.detail.height = 100 * int(std::size(lines));
    for (int i = 0; i < int(std::size(lines)); ++i)
        d.detail.text(QString("t%1").arg(i), lines[i].text, 0, 100 * i, 3000, 80).face(lines[i].face).bold(lines[i].bold);
    Report r(d, samples::archivePeople({1}));
    const QString text = pdftest::text(write(r, "text.pdf"));
    for (const Line &line : lines)
        EXPECT_TRUE(text.contains(line.text)) << line.text << "\n" << text.toStdString();
}

} // namespace

namespace {

// The character maps are repaired a chunk of the file at a time; a map that
// straddles two chunks is repaired all the same.
TEST(PdfTextTest, RepairsMapsAcrossTheChunksOfALargeFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.pdf");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The filler is five bytes short of 1 MiB, so the boundary at 1 MiB splits the first keyword
    // into `begin` and `bfrange`.
    const QByteArray filler((1 << 20) - 5, 'x');
    const QByteArray map = "beginbfrange\n<0001> <0003> [<2EDA> <0009> <4E00>]\n<0004> <0004> <2F00>\nendbfrange\n"
                           "beginbfchar\n<0005> <2EDA>\nendbfchar\n";
    f.write(filler + map);
    f.close();
    ASSERT_TRUE(rpt::repairTextMap(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray back = f.readAll();
    // A PDF's cross-reference table holds byte offsets, so a repair that changed the length would
    // break a real file.
    EXPECT_EQ(back.size(), filler.size() + map.size()) << "repaired in place";
    // Only targets change: 2EDA becomes 9875, 2F00 becomes 4E00 and the tab 0009 becomes the space
    // 0020. The target 4E00 and the codes on the left stay as they were.
    EXPECT_TRUE(back.endsWith("beginbfrange\n<0001> <0003> [<9875> <0020> <4E00>]\n<0004> <0004> <4E00>\nendbfrange\n"
                              "beginbfchar\n<0005> <9875>\nendbfchar\n"))
        << back.right(map.size()).toStdString();
}

} // namespace
