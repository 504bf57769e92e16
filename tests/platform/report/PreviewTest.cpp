// The preview inside a window: pages that scroll, follow resizing and zoom.
#include "Samples.h"

#include "platform/report/PreviewWidget.h"
#include "platform/report/PrintService.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace rpt;

namespace {

class PreviewTest : public ::testing::Test {
protected:
    ScriptedPrinting printing;
};

// Looks at every second pixel in both directions, so the result is about a quarter of the dark
// pixels in the image. Dark means a grey value below 100 of 255.
int darkPixels(const QImage &img)
{
    int n = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            n += qGray(img.pixel(x, y)) < 100;
    return n;
}

TEST_F(PreviewTest, ShowsThePagesAndFollowsChanges)
{
    Report r(samples::roster(), samples::rosterRows(2, 1, 5));
    PreviewWidget w;
    w.resize(700, 900);
    w.show();
    w.setReport(&r);
    EXPECT_EQ(w.pageCount(), 2);
    const QImage shot = w.grab().toImage();
    EXPECT_GT(darkPixels(shot), 50) << "the first page's text is drawn";

    // The new rows are in the report at once, but the widget goes on counting the two pages it
    // laid out earlier until it is refreshed.
    r.setRows(samples::rosterRows(4, 1, 5));
    EXPECT_EQ(w.pageCount(), 2) << "a change shows after refresh()";
    w.refresh();
    EXPECT_EQ(w.pageCount(), 4);
    // Pages of the preview count from 0, so 3 is the last of the four.
    w.showPage(3);
    EXPECT_EQ(w.currentPage(), 3);
}

TEST_F(PreviewTest, ZoomFollowsTheWidthUntilSetByHand)
{
    Report r(samples::roster(), samples::rosterRows(1, 1, 5));
    PreviewWidget w;
    w.resize(600, 500);
    w.show();
    w.setReport(&r);
    ASSERT_TRUE(w.fitsWidth());
    const double narrow = w.zoom();
    w.resize(1200, 500);
    // Lets the pending resize reach the widget before its zoom is read.
    QApplication::processEvents();
    // The ratio may lie between 1.85 and 2.15, as the width of the page need not grow in exact
    // step with that of the window.
    EXPECT_NEAR(w.zoom() / narrow, 2.0, 0.15) << "twice the width, twice the zoom";

    w.zoomIn();
    EXPECT_FALSE(w.fitsWidth());
    const double fixed = w.zoom();
    // Going from 1200 to 800 would lower a fitted zoom, so an unchanged value shows that zooming
    // by hand has ended the fitting.
    w.resize(800, 500);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(w.zoom(), fixed);
    EXPECT_GT(w.horizontalScrollBar()->maximum(), 0) << "a page wider than the view scrolls";

    // Fitting again has to give less than the fixed zoom, which was one step above the fit for a
    // window of 1200 and now meets one of 800.
    w.setFitWidth(true);
    EXPECT_LT(w.zoom(), fixed);
}

// Every sample layout previews: its pages are laid out and drawn.
TEST_F(PreviewTest, EverySampleLayoutPreviews)
{
    struct Sample {
        const char *name;
        Report report;
        int pages;
    };
    Sample all[] = {
        {"roster", Report(samples::roster(), samples::rosterRows(2, 2, 3)), 2},
        {"newspaper list", Report(samples::drawList(), samples::drawRows(120)), 2},
        {"badge", Report(samples::badge(), samples::badgeRows()), 2},
        {"fee tally", Report(samples::feeTally(), samples::feeRows()), 1},
        {"archive", Report(samples::archive([](qint64) { return 30; }), samples::archivePeople({1})), 2},
    };
    for (Sample &s : all) {
        SCOPED_TRACE(s.name);
        PreviewWidget w;
        w.resize(600, 800);
        w.show();
        w.setReport(&s.report);
        EXPECT_EQ(w.pageCount(), s.pages);
        // The last page is drawn rather than the first, so a layout that goes wrong only after a
        // page break fails here as well.
        w.showPage(s.pages - 1);
        EXPECT_GT(darkPixels(w.grab().toImage()), 20);
    }
}

TEST_F(PreviewTest, NoReportShowsNothing)
{
    PreviewWidget w;
    w.resize(300, 300);
    w.show();
    EXPECT_EQ(w.pageCount(), 0);
    // Painting without a report has to get through; the picture itself is not looked at.
    w.grab();
    Report r(samples::roster(), samples::rosterRows(1, 1, 1));
    w.setReport(&r);
    // Taking the report away must bring the widget back to its empty state, not leave the old
    // pages in place.
    w.setReport(nullptr);
    EXPECT_EQ(w.pageCount(), 0);
}

} // namespace
