// The band view: the object under the pointer by row and name, a double-click
// reported as one click and one double-click however the presses arrive,
// and the keys that reach every visible column of every row.
#include "platform/grid/BandView.h"

#include "tests/support/Mouse.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using dw::BandView;
using dw::Grid;
using dw::Value;

namespace {

// One number column and two text columns. The summary n counts every row, so the three rows the
// fixture inserts make it show 3.
dw::GridDef bandDef()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_band");
    d.columns = {dw::number(QStringLiteral("a")), dw::text(QStringLiteral("b"), 10), dw::text(QStringLiteral("c"), 10)};
    d.summary = {dw::summary(QStringLiteral("n"), QStringLiteral("count(a for all)"))};
    return d;
}

// Within a detail row a spans 4 to 80 and b starts at 100, which leaves the gap that one of the
// tests points into. Column c stands beside both, from 210 to 310, and the line in the summary
// ends at that same 310, the layout's right edge.
dw::BandLayout bands()
{
    dw::BandLayout b;
    b.headerHeight = 88;
    b.detailHeight = 200;
    b.summaryHeight = 92;
    b.header = {dw::bandText(QStringLiteral("a_t"), QStringLiteral("甲"), 0, 4, 200, 76).heading()};
    b.detail = {dw::bandColumn(QStringLiteral("a"), 0, 4, 200, 76), dw::bandColumn(QStringLiteral("b"), 0, 100, 200, 76),
                dw::bandColumn(QStringLiteral("c"), 210, 4, 100, 180)};
    b.summary = {dw::bandLine(QStringLiteral("l_1"), 0, 310, 4), dw::bandSummary(QStringLiteral("n"), 0, 8, 200, 76)};
    return b;
}

class BandViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid = std::make_unique<Grid>(bandDef());
        // Rows count from 1, so row i holds number i and the name 人i. Column c gets no value: the
        // tests use it for its place and its keys, not for its text.
        for (int i = 1; i <= 3; ++i) {
            const int r = grid->insertRow(0);
            grid->setItem(r, u"a", Value::integer(i));
            grid->setItem(r, u"b", Value::string(QStringLiteral("人%1").arg(i)));
        }
        // Row 1 is made current so that the key test starts from a known row.
        grid->setRow(1);
        view = std::make_unique<BandView>();
        view->setBands(bands());
        view->setGrid(grid.get());
        view->resize(600, 500);
        view->show();
        // Lets the pending resize and show events run, so that the rectangles the tests ask for
        // belong to the 600 by 500 view.
        QApplication::processEvents();
    }
    // The same point serves objectAt and the mouse events sent to the viewport, so it has to be in
    // the viewport's coordinates.
    QPoint centre(int row, const char *name) const { return view->objectRect(row, QString::fromLatin1(name)).center(); }
    std::pair<int, QString> at(const QPoint &p) const { return view->objectAt(p); }
    static std::pair<int, QString> hit(int row, const char *name) { return {row, QString::fromLatin1(name)}; }

    // Declared before the view so that it is destroyed after it: the view holds a plain pointer to
    // this grid.
    std::unique_ptr<Grid> grid;
    std::unique_ptr<BandView> view;
};

// Room beside the layout widens its columns, up to half as wide again: a
// view narrower than the layout scrolls, a wider one shows it all.
TEST_F(BandViewTest, ColumnsTakeTheRoomTheViewGives)
{
    view->resize(60, 500);
    QApplication::processEvents();
    // Measured while the view is too narrow to widen anything, so this is the column's own width.
    // If it is 100, the wide view must show about 150, with two pixels either way for rounding.
    const int own = view->objectRect(1, QStringLiteral("c")).width();
    EXPECT_GT(view->horizontalScrollBar()->maximum(), 0);
    view->resize(600, 500);
    QApplication::processEvents();
    const QRect wide = view->objectRect(1, QStringLiteral("c"));
    EXPECT_NEAR(wide.width(), own * 3 / 2, 2);
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(wide.right(), view->viewport()->width());
    // The object under the pointer follows the widened places.
    EXPECT_EQ(at(wide.center()), hit(1, "c"));
}

TEST_F(BandViewTest, NamesTheObjectUnderThePointer)
{
    struct Case {
        int row;
        const char *name;
    };
    // Row 0 stands for whatever lies outside the detail rows: the heading a_t and the summary n
    // are both reported with it.
    for (const Case &c : {Case{1, "a"}, Case{2, "b"}, Case{3, "c"}, Case{0, "a_t"}, Case{0, "n"}})
        EXPECT_EQ(at(centre(c.row, c.name)), hit(c.row, c.name)) << c.name << " " << c.row;
    // The gap between two cells of a row, and the space below the last row.
    const QRect a = view->objectRect(2, QStringLiteral("a")), b = view->objectRect(2, QStringLiteral("b"));
    // Between the cells the row is still reported, with an empty name; below the last row both
    // parts are blank, that is row 0 and no name.
    EXPECT_EQ(at(QPoint(a.center().x(), (a.bottom() + b.top()) / 2)), hit(2, ""));
    EXPECT_EQ(at(QPoint(5, view->objectRect(3, QStringLiteral("c")).bottom() + 30)), hit(0, ""));
    EXPECT_EQ(view->objectText(0, QStringLiteral("n")), QStringLiteral("3"));
    EXPECT_EQ(view->objectText(2, QStringLiteral("b")), QStringLiteral("人2"));

    // A hidden object is neither drawn nor hit; a line's end moves.
    const QPoint c = centre(1, "c");
    // The centre of c was taken beforehand, because a hidden object has an empty rectangle and
    // gives no point to probe.
    view->setObjectVisible(QStringLiteral("c"), false);
    EXPECT_TRUE(view->objectRect(1, QStringLiteral("c")).isEmpty());
    EXPECT_EQ(at(c), hit(1, ""));
    view->setLineEnd(QStringLiteral("l_1"), 200);
    EXPECT_EQ(view->lineEnd(QStringLiteral("l_1")), 200);
}

TEST_F(BandViewTest, DoubleClickIsOneClickThenOneDoubleClick)
{
    // Some sources send a second press before the double-click event and others send the
    // double-click alone; both must give the same signals. New spies in each pass start the counts
    // at zero.
    for (bool secondPress : {true, false}) {
        SCOPED_TRACE(secondPress ? "press, double-click" : "double-click alone");
        QSignalSpy clicks(view.get(), &BandView::clicked);
        QSignalSpy doubles(view.get(), &BandView::doubleClicked);
        // The passes lie 10000 apart in event time, so the last click of the first cannot pair up
        // with the first click of the second.
        const quint64 t = secondPress ? 10000 : 20000;
        testsupport::doubleClick(view->viewport(), centre(2, "b"), t, secondPress);
        ASSERT_EQ(clicks.count(), 1);
        EXPECT_EQ(clicks.at(0), (QList<QVariant>{2, QStringLiteral("b")}));
        ASSERT_EQ(doubles.count(), 1);
        EXPECT_EQ(doubles.at(0), (QList<QVariant>{2, QStringLiteral("b")}));
        EXPECT_EQ(grid->currentRow(), 2);
        EXPECT_EQ(view->currentObject(), QStringLiteral("b"));
        // A press soon after is a click of its own.
        testsupport::click(view->viewport(), centre(3, "a"), t + 200);
        // The press came 200 after the double-click but on another row and object, so it adds one
        // click and no further double-click.
        ASSERT_EQ(clicks.count(), 2);
        EXPECT_EQ(clicks.at(1), (QList<QVariant>{3, QStringLiteral("a")}));
        EXPECT_EQ(doubles.count(), 1);
        EXPECT_EQ(grid->currentRow(), 3);
    }
}

TEST_F(BandViewTest, KeysReachEveryVisibleColumnOfEveryRow)
{
    view->setFocus();
    view->setCurrentObject(QStringLiteral("a"));
    struct Step {
        Qt::Key key;
        int row;
        const char *object;
    };
    // Left and Right change the column and stop at the last one: the third Right stays on c. Up,
    // Down, Home and End change the row and keep the column, so End goes from row 2 to row 3 on b,
    // and Down then stays there.
    const Step steps[] = {{Qt::Key_Right, 1, "b"}, {Qt::Key_Right, 1, "c"}, {Qt::Key_Right, 1, "c"},
                          {Qt::Key_Down, 2, "c"},  {Qt::Key_Left, 2, "b"},  {Qt::Key_End, 3, "b"},
                          {Qt::Key_Down, 3, "b"},  {Qt::Key_Home, 1, "b"},  {Qt::Key_Up, 1, "b"}};
    for (const Step &s : steps) {
        QTest::keyClick(view.get(), s.key);
        EXPECT_EQ(grid->currentRow(), s.row) << s.object;
        EXPECT_EQ(view->currentObject(), QString::fromLatin1(s.object));
    }
    // A hidden column is skipped; keys the view does not use go on.
    view->setObjectVisible(QStringLiteral("b"), false);
    view->setCurrentObject(QStringLiteral("a"));
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(view->currentObject(), QStringLiteral("c"));
    // Sent by hand rather than through keyClick so that the event can be inspected afterwards. A
    // Qt event starts out accepted, so a false here means that the view ignored the key.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(view.get(), &space);
    EXPECT_FALSE(space.isAccepted());
}

TEST(BandViewTitle, ATitleGivenBeforeShowingTakesItsRoom)
{
    BandView v;
    v.setBands(bands());
    v.setTitle(QStringLiteral("监考员安排表"));
    v.resize(400, 300);
    v.show();
    QApplication::processEvents();
    const QLabel *title = v.findChild<QLabel *>(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_GT(title->height(), 0);
    // The title lies above the rows, so the viewport has to begin below the title's top edge even
    // though the title was set before the first show.
    EXPECT_GT(v.viewport()->y(), title->geometry().top());
}

} // namespace
