// The site and allocation lists on screen: the headings that stand over two
// columns are drawn once over both, two-line headings keep their empty first
// line, and the computed columns carry their tips.
#include "StaffingFixture.h"

#include "registers/sites/SiteGrid.h"
#include "staffing/allocation/AllocationGrids.h"
#include "staffing/common/StaffGrids.h"
#include "staffing/recruit/RecruitGrids.h"

#include "platform/grid/GridModel.h"
#include "platform/grid/GridView.h"
#include "tests/support/ScreenFit.h"

#include <QHeaderView>
#include <QImage>

using namespace stafftest;

namespace {

// Each test wraps a list definition in Shown, which lays the list out in a visible view without
// opening a staffing window, and then asks that view for heading texts, rectangles, colours or
// tips. Columns are named by field and turned into indexes through the grid, so the checks don't
// depend on column order. A row is inserted only where a test needs a cell or takes a picture.
class StaffScreenTextsTest : public StaffingTest {};

// A list shown in a view, for its headings.
struct Shown {
    // The pending events are processed before the constructor returns, so that tests read section
    // sizes and heading rectangles after the view has been shown.
    explicit Shown(const dw::GridDef &d) : grid(d)
    {
        view.resize(1200, 400);
        view.setGrid(&grid);
        view.show();
        QApplication::processEvents();
    }
    // A column without a tip gives an empty string here, so a missing tip fails the comparison.
    QString tip(const char *field) const
    {
        return view.model()->headerData(grid.columnIndex(QString::fromUtf8(field)), Qt::Horizontal, Qt::ToolTipRole)
            .toString();
    }
    int section(const char *field) const
    {
        return view.table()->horizontalHeader()->sectionSize(grid.columnIndex(QString::fromUtf8(field)));
    }
    // The grid must stay declared before the view: the view is given a pointer to it, and members
    // are destroyed in reverse order, so the grid outlives the view.
    dw::Grid grid;
    dw::GridView view;
};

TEST_P(StaffScreenTextsTest, HeadingsOverTwoColumnsAreDrawnOnceOverBoth)
{
    struct Case {
        const char *list;
        dw::GridDef def;
        const char *first, *second, *heading;
    };
    const std::vector<Case> cases = {
        {"d_kskc", registers::d_kskc(), "jky", "byjk", "监考员配备\n人/考场 备用"},
        {"d_kskc_xq", staffing::d_kskc_xq(), "jky", "byjk", "监考员配备\n人/考场 备用"},
        {"d_kskc_xq", staffing::d_kskc_xq(), "rs_l", "rs_n", "已调配\n男      女"},
        {"d_kskc_xq_sj", staffing::d_kskc_xq_sj(), "jky", "byjk", "监考员配备\n人/考场 备用"},
        {"d_kskc_xq_sj", staffing::d_kskc_xq_sj(), "rs_l", "rs_n", "已调配\n男      女"},
        {"d_tjry_tjb", staffing::d_tjry_tjb(), "rs_l", "rs_n", "选聘人数\n男      女"},
        {"d_tjry_tjb", staffing::d_tjry_tjb(), "rs_y_l", "rs_y_n", "已调配\n男      女"},
        {"d_tjry_tjb", staffing::d_tjry_tjb(), "rs_w_l", "rs_w_n", "未调配\n男      女"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        Shown s(c.def);
        const QString first = QString::fromUtf8(c.first), second = QString::fromUtf8(c.second);
        EXPECT_EQ(s.view.headingText(first), QString::fromUtf8(c.heading));
        EXPECT_EQ(s.view.headingText(second), QString::fromUtf8(c.heading));
        const QRect whole = s.view.headingRect(first);
        // Either field must lead to the same rectangle, as wide as both sections together:
        // sections of 60 and 40 need a heading of 100.
        EXPECT_EQ(s.view.headingRect(second), whole);
        EXPECT_EQ(whole.width(), s.section(c.first) + s.section(c.second));
        // A click on either part of the heading is a click on the first column's heading.
        QStringList clicked;
        QObject::connect(&s.view, &dw::GridView::clicked, [&clicked](int, const QString &object) { clicked << object; });
        emit s.view.table()->horizontalHeader()->sectionClicked(s.grid.columnIndex(second));
        // The whole list is compared, so a click reported twice fails as well. For the pair rs_l
        // and rs_n, a click on the second section must give just "rs_l_t".
        EXPECT_EQ(clicked, QStringList{first + QStringLiteral("_t")});
    }
}

TEST_P(StaffScreenTextsTest, UnitTallyHeadingsAreDrawnInTheirGroupsColours)
{
    Shown s(staffing::d_tjry_tjb());
    s.grid.insertRow(0);
    testsupport::SheetArea::savePicture(s.view, QStringLiteral("d_tjry_tjb"));
    // Heading rectangles are used directly as pixel positions in this image.
    const QImage header = s.view.table()->horizontalHeader()->grab().toImage();
    // The share of a heading's pixels in about the colour given: its text.
    const auto inked = [&header](const QRect &rect, QRgb colour) {
        int n = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QRgb p = header.pixel(x, y);
                // The wide limits let smoothed glyph edges count. For red, a pixel of (180, 90,
                // 90) is counted, while white is not, since its green and blue exceed 100. Only
                // channels of 0 and 255 can be asked for.
                const auto near = [](int a, int b) { return b == 255 ? a >= 150 : a <= 100; };
                if (near(qRed(p), qRed(colour)) && near(qGreen(p), qGreen(colour)) && near(qBlue(p), qBlue(colour)))
                    ++n;
            }
        return n;
    };
    struct Case {
        const char *first;
        QRgb colour;
    };
    for (const Case &c : {Case{"rs_l", qRgb(0, 0, 255)}, Case{"rs_y_l", qRgb(0, 255, 0)}, Case{"rs_w_l", qRgb(255, 0, 0)}}) {
        SCOPED_TRACE(c.first);
        const QRect heading = s.view.headingRect(QString::fromUtf8(c.first));
        // Stops here if the heading has no area, since a count of zero would then say nothing
        // about its colour.
        ASSERT_FALSE(heading.isEmpty());
        // The inset of two pixels leaves the heading's border out of the count, and the threshold
        // keeps a few stray pixels from passing as text.
        EXPECT_GT(inked(heading.adjusted(2, 2, -2, -2), c.colour), 20);
        // The unit's heading stays in the header's own colour.
        EXPECT_EQ(inked(s.view.headingRect(QStringLiteral("gzdwdm")).adjusted(2, 2, -2, -2), c.colour), 0);
    }
}

TEST_P(StaffScreenTextsTest, SessionHeadingsKeepTheirEmptyFirstLine)
{
    Shown s(registers::d_kskc());
    // The comparison is exact, so a heading trimmed of its leading line break fails.
    EXPECT_EQ(s.view.headingText(QStringLiteral("gzdwdm")), QStringLiteral("\n考点名称"));
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(s.view.headingText(QStringLiteral("kc%1").arg(n)), QStringLiteral("\n第%1场").arg(n));
}

TEST_P(StaffScreenTextsTest, ComputedColumnsCarryTheirTips)
{
    struct Case {
        dw::GridDef def;
        const char *field, *tip;
    };
    const std::vector<Case> cases = {
        {staffing::d_ksry_tjtj(), "hj", "合计人数"},
        {staffing::d_gzdw_sj(), "hj", "合计工作人员数量"},
        {staffing::d_kskc_xq(), "rs_q", "还需要向这个考点调配监考员的人数"},
        {staffing::d_kskc_xq_sj(), "rs_q", "还需要向这个考点调配监考员的人数"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.def.name.toStdString());
        Shown s(c.def);
        EXPECT_EQ(s.tip(c.field), QString::fromUtf8(c.tip));
        // The header's tip is read while the list is still empty; the cell's tip needs a row,
        // which the model then counts from 0.
        s.grid.insertRow(0);
        const QModelIndex cell = s.view.model()->index(0, s.grid.columnIndex(QString::fromUtf8(c.field)));
        EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), QString::fromUtf8(c.tip));
    }
}

// TEST_P only defines test patterns; GoogleTest runs them once the suite is instantiated with
// parameters.
RUVO_DB_TEST_SUITE(StaffScreenTextsTest);

} // namespace
