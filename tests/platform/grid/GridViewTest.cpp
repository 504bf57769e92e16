/*
 * Puts a GridView on a Grid and checks both sides of the pair: what the view shows, measures and
 * signals, and what the grid holds after clicks, typing and program writes. The fixture builds a
 * three-row grid with a child grid of units, and the tests outside it build a small grid of their
 * own for one question such as column widths or masks. Typed data runs from an editor through
 * acceptText() to the column's rule, then the itemChanged hook, and only then into the grid's
 * buffer. Grid rows count from 1 and model rows from 0, so tests convert between them. Geometry,
 * focus and open editors are read after processEvents() wherever they depend on pending events.
 */
#include "platform/grid/GridDelegate.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/GridView.h"
#include "platform/MessageService.h"
#include "tests/support/ScreenFit.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using dw::Grid;
using dw::GridView;
using dw::Value;

namespace {

// Defines the child grid behind the gzdwdm drop-down: a code column and a name column, with no
// rows. The rows come later through getChild(), so a grid built from viewDef() alone has an empty
// unit list.
std::shared_ptr<const dw::GridDef> unitList()
{
    auto d = std::make_shared<dw::GridDef>();
    d->name = QStringLiteral("d_gzdw_lb");
    d->columns = {dw::text(QStringLiteral("gzdwdm"), 9), dw::text(QStringLiteral("gzdwmc"), 50)};
    return d;
}

// Gives one column to each edit style the tests exercise: plain text with a rule, value list,
// drop-down grid, check box, mask and hidden text. The order of the columns matters, because the
// test with a hundred thousand rows writes fields 0 and 1 by number and expects xh and xm there.
dw::GridDef viewDef()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_view");
    d.title = QStringLiteral("人员一览表");
    d.columns = {
        dw::number(QStringLiteral("xh")).header(QStringLiteral("编号")).displayFormat(QStringLiteral("#####0 ")).readOnly(),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名"))
            .validation(QStringLiteral("len(trim(gettext()))>0"), QStringLiteral("请输入姓名！")),
        dw::text(QStringLiteral("xbdm"), 1).header(QStringLiteral("性别"))
            .dropDownList({{QStringLiteral("男"), QStringLiteral("1")}, {QStringLiteral("女"), QStringLiteral("2")}}),
        dw::text(QStringLiteral("gzdwdm"), 9).header(QStringLiteral("工作单位"))
            .dropDown(unitList(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")),
        dw::text(QStringLiteral("cjks"), 1).header(QStringLiteral("聘为考试\n工作人员")).checkBox(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("可以")),
        dw::text(QStringLiteral("yhzh"), 19).header(QStringLiteral("银行账号"))
            .editMask(QStringLiteral("####-####-####-####-###")).displayFormat(QStringLiteral("####-####-####-####-###")),
        dw::text(QStringLiteral("bz"), 50).header(QStringLiteral("备注")).hidden(),
    };
    // A computed field holds no data of its own; row 3 has xh 3 and so shows 6.
    d.computedFields = {dw::computed(QStringLiteral("xh2"), QStringLiteral("xh * 2")).header(QStringLiteral("两倍"))};
    // The first total counts rows whose xh is not null, so a newly inserted blank row does not
    // raise it. The second adds 1 for each row with xbdm '1'; the fixture's codes 1, 2, 1 make it
    // 2.
    d.summary = {dw::summary(QStringLiteral("zrs"), QStringLiteral("count(xh for all)")).under(QStringLiteral("xm")).label(QStringLiteral("总人数: ")),
                 dw::summary(QStringLiteral("nan"), QStringLiteral("sum(if(xbdm='1',1,0) for all)")).under(QStringLiteral("xbdm")).label(QStringLiteral("男："))};
    // The current row wins over the striping: blue if current, otherwise white for odd rows and
    // grey for even ones. With row 1 current, the three rows come out blue, grey, white.
    d.background = QStringLiteral("if(currentrow()=getrow(),rgb(0,0,255),if(mod(getrow(),2)=1, rgb(255,255,255) , rgb(220,220,220)))");
    return d;
}

// Holds a shown view over a filled grid for each test. Tests reach cells through index(), data()
// and edit(), which take the grid's row numbers and column names.
class GridViewTest : public ::testing::Test {
protected:
    // Fills the grid before the view is attached, so that the tests start from a view that has
    // read finished data. The child grid gets its units first, since the main rows store only a
    // unit's code and need the child row to show a name.
    void SetUp() override
    {
        grid = std::make_unique<Grid>(viewDef());
        Grid *units = grid->getChild(u"gzdwdm");
        // The codes and names are narrow UTF-8 literals, hence fromUtf8() below. 一中 ends up as the
        // first entry of the drop-down and 二中 as the second, which later tests rely on when they
        // pick index 1.
        for (const auto &[code, name] : {std::pair{"430000001", "一中"}, std::pair{"430000002", "二中"}}) {
            const int r = units->insertRow(0);
            units->setItem(r, u"gzdwdm", Value::string(QString::fromUtf8(code)));
            units->setItem(r, u"gzdwmc", Value::string(QString::fromUtf8(name)));
        }
        for (int i = 1; i <= 3; ++i) {
            const int r = grid->insertRow(0);
            grid->setItem(r, u"xh", Value::integer(i));
            grid->setItem(r, u"xm", Value::string(QStringLiteral("人%1").arg(i)));
            // Row 2 is the only one with code 2, so filtering on code 1 leaves two rows, the old
            // rows 1 and 3.
            grid->setItem(r, u"xbdm", Value::string(i == 2 ? QStringLiteral("2") : QStringLiteral("1")));
            grid->setItem(r, u"gzdwdm", Value::string(QStringLiteral("430000001")));
            grid->setItem(r, u"cjks", Value::string(QStringLiteral("1")));
        }
        // Clears the marks left by the writes above. Tests that expect modifiedCount() to be 0
        // depend on this, as any count after it must come from the test itself.
        grid->resetUpdate();
        grid->setRow(1);
        view = std::make_unique<GridView>();
        view->setObjectName(QStringLiteral("dw_1"));
        view->resize(900, 400);
        view->setGrid(grid.get());
        view->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The view goes first because it works on the grid through a plain pointer. A test may
        // already have emptied both pointers, in which case these calls do nothing.
        view.reset();
        grid.reset();
    }
    // Turns a grid position into a model index: the row drops by one and the field number is used
    // as the model column. Cell (2, "xm") becomes model row 1, column 1. Moving a column on screen
    // does not change this number.
    QModelIndex index(int row, const char *column)
    {
        return view->model()->index(row - 1, grid->columnIndex(QString::fromUtf8(column)));
    }
    QVariant data(int row, const char *column, int role = Qt::DisplayRole) { return index(row, column).data(role); }
    // Opens the editor of a cell and returns it.
    QWidget *edit(int row, const char *column)
    {
        view->table()->setCurrentIndex(index(row, column));
        // Making a cell current may already open its editor, so edit() is called only if none is
        // open. The result is null when the cell takes no editor, which is why callers check it
        // before use.
        if (!view->openEditor())
            view->table()->edit(index(row, column));
        QApplication::processEvents();
        return view->openEditor();
    }

    // Collects the messages raised during a test so that their texts can be read. Being declared
    // before the grid and the view, it is destroyed after them.
    platform::ScriptedMessages messages;
    std::unique_ptr<Grid> grid;
    std::unique_ptr<GridView> view;
};

// Compares shown texts with stored values: codes appear as names, check boxes as a check state,
// and formats keep their literal characters. The second half changes filter, summary and columns
// on the live view.
TEST_F(GridViewTest, ShowsTextsCodesChecksAndSummary)
{
    EXPECT_EQ(view->title(), QStringLiteral("人员一览表"));
    EXPECT_EQ(view->model()->rowCount(), 3);
    // The trailing space belongs to the display format "#####0 " and is part of the expected text.
    EXPECT_EQ(data(2, "xh"), QVariant(QStringLiteral("2 ")));
    EXPECT_EQ(data(2, "xbdm"), QVariant(QStringLiteral("女")));
    EXPECT_EQ(data(1, "gzdwdm"), QVariant(QStringLiteral("一中")));
    EXPECT_EQ(data(1, "cjks", Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(data(3, "xh2"), QVariant(QStringLiteral("6")));
    EXPECT_EQ(view->model()->headerData(grid->columnIndex(u"cjks"), Qt::Horizontal, Qt::DisplayRole),
              QVariant(QStringLiteral("聘为考试\n工作人员")));
    EXPECT_FALSE(view->isColumnVisible(QStringLiteral("bz")));
    EXPECT_FALSE(view->model()->flags(index(1, "xh")).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(view->model()->flags(index(1, "cjks")).testFlag(Qt::ItemIsUserCheckable));
    EXPECT_EQ(view->summaryLine(QStringLiteral("xm")), QStringLiteral("总人数: 3"));

    // Setting the expression and applying it are two calls. Afterwards both the model and the
    // total follow the rows left: 2 instead of 3.
    grid->setFilter(QStringLiteral("xbdm='1'"));
    grid->filter();
    EXPECT_EQ(view->model()->rowCount(), 2);
    EXPECT_EQ(view->summaryLine(QStringLiteral("xm")), QStringLiteral("总人数: 2"));
    // zrs is the only summary under xm, so hiding it leaves that column's line without text.
    view->setSummaryVisible(QStringLiteral("zrs"), false);
    EXPECT_EQ(view->summaryLine(QStringLiteral("xm")), QString());

    // Columns shown, hidden and moved at run time.
    view->setColumnVisible(QStringLiteral("bz"), true);
    EXPECT_TRUE(view->isColumnVisible(QStringLiteral("bz")));
    view->moveColumn(QStringLiteral("bz"), 0);
    // The header maps visual position 0 back to the field number of bz. The move changes only the
    // order on screen, so the model column stays the same.
    EXPECT_EQ(view->table()->horizontalHeader()->logicalIndex(0), grid->columnIndex(u"bz"));
}

// The popup of a drop-down grid is a table with the child grid's fields as columns. It must be
// sized by its contents and not by the cell it opens from.
TEST_F(GridViewTest, DropDownListOpensWideEnoughForItsNames)
{
    Grid *units = grid->getChild(u"gzdwdm");
    const QString longName = QStringLiteral("湖南师范大学附属中学博才实验中学");
    // The long name is added after the view was attached but before the editor opens, so the list
    // has to measure the child's rows as they are at that moment.
    const int r = units->insertRow(0);
    units->setItem(r, u"gzdwdm", Value::string(QStringLiteral("430000003")));
    units->setItem(r, u"gzdwmc", Value::string(longName));
    auto *box = qobject_cast<QComboBox *>(edit(1, "gzdwdm"));
    ASSERT_NE(box, nullptr);
    auto *list = qobject_cast<QTableView *>(box->view());
    ASSERT_NE(list, nullptr);
    const int name = units->columnIndex(u"gzdwmc");
    EXPECT_GE(list->columnWidth(name), list->fontMetrics().horizontalAdvance(longName));
    int columns = 0;
    // Adds up only the columns the list shows; a hidden one would ask for width the popup does not
    // need.
    for (int f = 0; f < units->fieldCount(); ++f)
        if (!list->isColumnHidden(f))
            columns += list->columnWidth(f);
    EXPECT_GE(list->minimumWidth(), columns);
    // Shows that the test means something: the list really needs more than the box's width, so a
    // popup kept to the box would fail.
    EXPECT_GT(list->minimumWidth(), box->width());
    // The minimum width is only a lower bound, so the popup is opened to read the width it
    // actually gets.
    box->showPopup();
    QApplication::processEvents();
    EXPECT_GE(list->width(), columns);
    box->hidePopup();
}

TEST_F(GridViewTest, SummaryTextsWiderThanTheirColumnDoNotRunIntoTheNext)
{
    QHeaderView *header = view->table()->horizontalHeader();
    // Wide enough: each text stands under its own column.
    view->setColumnWidth(QStringLiteral("xm"), 300);
    QApplication::processEvents();
    const QRect total = view->summaryArea(QStringLiteral("zrs"));
    QRect men = view->summaryArea(QStringLiteral("nan"));
    ASSERT_FALSE(total.isEmpty());
    // Compares distances rather than positions, so that any offset between the summary strip and
    // the header's viewport cancels out. The two texts must be as far apart as the left edges of
    // their columns.
    EXPECT_EQ(men.left() - total.left(),
              header->sectionViewportPosition(grid->columnIndex(u"xbdm")) -
                  header->sectionViewportPosition(grid->columnIndex(u"xm")));
    // Too narrow for "总人数: 3": the next text moves right instead of overlapping.
    view->setColumnWidth(QStringLiteral("xm"), 10);
    QApplication::processEvents();
    const QRect narrowTotal = view->summaryArea(QStringLiteral("zrs"));
    men = view->summaryArea(QStringLiteral("nan"));
    EXPECT_GT(men.left(), narrowTotal.right());
    // The text keeps its full width in a column of 10 pixels; it is neither cut nor squeezed,
    // which is why the next one has to move.
    EXPECT_EQ(narrowTotal.width(), view->fontMetrics().horizontalAdvance(QStringLiteral("总人数: 3")));
    // An unknown summary name gives a null rectangle, not an error.
    EXPECT_TRUE(view->summaryArea(QStringLiteral("nosuch")).isNull());
}

// Totals under columns scrolled out of view stay in view; one without a
// label of its own then names its column, so that figures pushed together
// at the edge still say what they total. In view, it stands bare.
TEST(GridViewFooter, ATotalAwayFromItsColumnNamesIt)
{
    dw::GridDef d;
    d.name = QStringLiteral("d_totals");
    // The widths make the case: 600 + 300 + 300 is 1200 pixels. In a view of 450 both amount
    // columns begin beyond the right edge, while in one of 1400 everything fits.
    d.columns = {dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")).widthPx(600)};
    for (const char *c : {"lwf", "kk"})
        d.columns.push_back(dw::number(QString::fromLatin1(c)).header(QString::fromLatin1(c) == u"lwf" ? QStringLiteral("应发\n劳务费")
                                                                                                      : QStringLiteral("代扣"))
                                .widthPx(300));
    d.summary = {dw::summary(QStringLiteral("rs"), QStringLiteral("count(xm for all)")).under(QStringLiteral("xm")).label(QStringLiteral("总人数：")),
                 dw::summary(QStringLiteral("s_lwf"), QStringLiteral("sum(lwf for all)")).under(QStringLiteral("lwf")),
                 dw::summary(QStringLiteral("s_kk"), QStringLiteral("sum(kk for all)")).under(QStringLiteral("kk"))};
    Grid grid(d);
    const int r = grid.insertRow(0);
    grid.setItem(r, u"xm", Value::string(QStringLiteral("甲")));
    grid.setItem(r, u"lwf", Value::integer(300));
    grid.setItem(r, u"kk", Value::integer(20));
    GridView view;
    view.setGrid(&grid);
    view.resize(450, 300);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.summaryShown(QStringLiteral("rs")), QStringLiteral("总人数：1"));
    // The column's header serves as the label, with its line break taken out: "应发\n劳务费" and 300
    // become 应发劳务费：300.
    EXPECT_EQ(view.summaryShown(QStringLiteral("s_lwf")), QStringLiteral("应发劳务费：300"));
    EXPECT_EQ(view.summaryShown(QStringLiteral("s_kk")), QStringLiteral("代扣：20"));
    view.resize(1400, 300);
    QApplication::processEvents();
    EXPECT_EQ(view.summaryShown(QStringLiteral("s_lwf")), QStringLiteral("300"));
    EXPECT_EQ(view.summaryShown(QStringLiteral("s_kk")), QStringLiteral("20"));
}

// The background expression depends on the current row, so moving it changes the colour of two
// rows: the one left and the one entered.
TEST_F(GridViewTest, RowColoursFollowTheCurrentRow)
{
    EXPECT_EQ(data(1, "xm", Qt::BackgroundRole).value<QColor>(), QColor(0, 0, 255));
    EXPECT_EQ(data(2, "xm", Qt::BackgroundRole).value<QColor>(), QColor(220, 220, 220));
    EXPECT_EQ(data(3, "xm", Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 255));
    QSignalSpy changed(view->model(), &QAbstractItemModel::dataChanged);
    view->table()->setFocus();
    QTest::keyClick(view->table(), Qt::Key_Down);
    EXPECT_EQ(grid->currentRow(), 2);
    // Both rows must be announced as changed, or one would keep its old colour on screen. The test
    // asks for at least two signals, leaving room for more.
    EXPECT_GE(changed.count(), 2);
    // Row 1 is no longer current and falls back to its stripe, white for an odd row.
    EXPECT_EQ(data(1, "xm", Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 255));
    EXPECT_EQ(data(2, "xm", Qt::BackgroundRole).value<QColor>(), QColor(0, 0, 255));
    grid->scrollToRow(3);
    // Scrolling from the program also moves the table's current cell: grid row 3 is model row 2.
    EXPECT_EQ(view->table()->currentIndex().row(), 2);
}

// A click is reported by row and object name. A header click gives row 0 and the column's name
// with "_t" added; a cell click gives the grid's row number and the plain column name.
TEST_F(GridViewTest, ClicksNameTheGridObject)
{
    QSignalSpy clicks(view.get(), &GridView::clicked);
    const int xm = grid->columnIndex(u"xm");
    QHeaderView *header = view->table()->horizontalHeader();
    // The click goes to the header's viewport, because section positions are measured there; five
    // pixels past the left edge still lie inside xm.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(xm) + 5, header->height() / 2));
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks[0][0].toInt(), 0);
    EXPECT_EQ(clicks[0][1].toString(), QStringLiteral("xm_t"));
    const QRect cell = view->table()->visualRect(index(2, "xm"));
    QTest::mouseClick(view->table()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(clicks.count(), 2);
    EXPECT_EQ(clicks[1][0].toInt(), 2);
    EXPECT_EQ(clicks[1][1].toString(), QStringLiteral("xm"));
    EXPECT_EQ(grid->currentRow(), 2);
}

TEST_F(GridViewTest, TypingGoesThroughRuleAndHookAndKeepsARefusedCell)
{
    QStringList hook;
    // Records each value offered to the hook and accepts it by returning 0. The list shows both
    // how often the hook ran and with which row, column and text.
    grid->itemChanged = [&](int row, const QString &column, const QString &data) {
        hook << QStringLiteral("%1 %2 %3").arg(row).arg(column, data);
        return 0;
    };
    auto *line = qobject_cast<QLineEdit *>(edit(1, "xm"));
    ASSERT_NE(line, nullptr);
    line->setText(QStringLiteral("新名字"));
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(grid->itemText(1, u"xm"), QStringLiteral("新名字"));
    EXPECT_EQ(hook, QStringList{QStringLiteral("1 xm 新名字")});
    EXPECT_EQ(view->table()->currentIndex().column(), grid->columnIndex(u"xbdm")); // Enter moved on

    // A refused value: the message, the buffer unchanged, the cell still open.
    line = qobject_cast<QLineEdit *>(edit(2, "xm"));
    ASSERT_NE(line, nullptr);
    // Two blanks trim to length 0, so the column's rule len(trim(gettext()))>0 refuses them.
    line->setText(QStringLiteral("  "));
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last()->text, QStringLiteral("请输入姓名！"));
    EXPECT_EQ(grid->itemText(2, u"xm"), QStringLiteral("人2"));
    EXPECT_EQ(view->table()->currentIndex(), index(2, "xm"));
    // The count is still 1, from the first name: the rule runs before the hook, so a value it
    // refuses is never offered to the hook.
    EXPECT_EQ(hook.size(), 1);
    QTest::keyClick(view->table(), Qt::Key_Down);
    EXPECT_EQ(grid->currentRow(), 2); // Down does not leave a refused cell
    // The same editor must still be open, not a new one, since the test goes on typing through the
    // old pointer.
    ASSERT_EQ(view->openEditor(), line);
    line->setText(QStringLiteral("人二"));
    // With a valid text the same key now stores the value and moves on, so Down both accepts and
    // leaves the cell.
    QTest::keyClick(view->table(), Qt::Key_Down);
    EXPECT_EQ(grid->itemText(2, u"xm"), QStringLiteral("人二"));
    EXPECT_EQ(grid->currentRow(), 3);

    // acceptText() takes the open editor's text.
    line = qobject_cast<QLineEdit *>(edit(3, "xm"));
    ASSERT_NE(line, nullptr);
    line->setText(QStringLiteral("由保存接收"));
    EXPECT_EQ(grid->acceptText(), 1);
    EXPECT_EQ(grid->itemText(3, u"xm"), QStringLiteral("由保存接收"));
}

TEST_F(GridViewTest, OneClickAsksTheWindowOnceAboutARefusedValue)
{
    // A window refuses a value with a modal message box. One click elsewhere
    // in the list asks the window once (not once for the focus leaving the
    // cell and again for the press), and the cell stays open with the refused
    // text, as after any refusal.
    for (const char *column : {"xm", "gzdwdm"}) {
        int asked = 0;
        // Returning 1 refuses the value. The hook opens a modal dialog first because that takes
        // the focus from the editor while the click is still being handled, the situation in which
        // a second question could arise.
        grid->itemChanged = [&](int, const QString &, const QString &) {
            ++asked;
            QDialog box(view.get());
            box.setModal(true);
            // The timer has to be started before exec(), which does not return until the dialog
            // closes. It fires inside the dialog's own event loop.
            QTimer::singleShot(20, &box, &QDialog::accept);
            box.exec();
            return 1;
        };
        QWidget *editor = edit(1, column);
        ASSERT_NE(editor, nullptr) << column;
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setText(QStringLiteral("新名字"));
        else if (auto *box = qobject_cast<QComboBox *>(editor))
            box->setCurrentIndex(1);
        // The editor must truly hold the focus before the click; otherwise no focus would leave it
        // and only the press would be tested. The assertion below stops the test if the window
        // could not be activated.
        view->activateWindow();
        editor->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(editor->hasFocus()) << column;
        const QRect other = view->table()->visualRect(index(3, "xh"));
        QTest::mouseClick(view->table()->viewport(), Qt::LeftButton, {}, other.center());
        QApplication::processEvents();
        EXPECT_EQ(asked, 1) << column;
        EXPECT_EQ(view->openEditor(), editor) << column;
        EXPECT_EQ(grid->currentRow(), 1) << column;
        // Drops the hook before tidying up: it refers to the counter of this pass, and it would
        // refuse values while the cell is being closed. Escape then abandons the text, so that the
        // next column starts without an open editor.
        grid->itemChanged = nullptr;
        view->table()->setCurrentIndex(index(1, column));
        QTest::keyClick(editor, Qt::Key_Escape);
        QApplication::processEvents();
    }
}

TEST_F(GridViewTest, AnEditorOpenWhileTheRowsAreReadAgainWritesNowhere)
{
    // A text cell and a drop-down cell left open while the grid is emptied and
    // filled anew (as a retrieve does): the editor closes and its text never
    // reaches the new row that took the old one's place.
    for (const char *column : {"xm", "xbdm"}) {
        QWidget *editor = edit(1, column);
        ASSERT_NE(editor, nullptr) << column;
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setText(QStringLiteral("旧的"));
        grid->reset();
        const int r = grid->insertRow(0);
        grid->setItem(r, u"xm", Value::string(QStringLiteral("新人")));
        grid->setItem(r, u"xbdm", Value::string(QStringLiteral("2")));
        // Clears the marks of the program's own writes after the refill. From here a late write by
        // the old editor would show in modifiedCount() even if the text happened to be equal.
        grid->resetUpdate();
        QApplication::processEvents();
        EXPECT_EQ(view->openEditor(), nullptr) << column;
        // With no editor open there is nothing to take, and acceptText() still reports success
        // with 1.
        EXPECT_EQ(grid->acceptText(), 1);
        EXPECT_EQ(grid->itemText(1, u"xm"), QStringLiteral("新人")) << column;
        EXPECT_EQ(grid->itemText(1, u"xbdm"), QStringLiteral("2")) << column;
        EXPECT_EQ(grid->modifiedCount(), 0) << column;
    }
}

// A view that goes with a cell open drops the text being typed, as its
// window's close does: the grid keeps its value and hears nothing, whether
// the grid outlives the view or went before it (a window's grid member goes
// before the window's child widgets).
TEST_F(GridViewTest, AViewThatGoesWithACellOpenDropsItsText)
{
    QStringList hook;
    grid->itemChanged = [&](int, const QString &, const QString &data) {
        hook << data;
        return 0;
    };
    // The pass that destroys the grid comes last, since nothing is left to check or rebuild after
    // it. The first pass keeps the grid and gives it a new view for the second.
    for (const bool gridFirst : {false, true}) {
        view->activateWindow();
        QApplication::setActiveWindow(view.get());
        auto *line = qobject_cast<QLineEdit *>(edit(2, "xm"));
        ASSERT_NE(line, nullptr) << gridFirst;
        line->setFocus();
        QApplication::processEvents();
        // A focused editor is the case that matters: destroying the view takes the focus away, and
        // losing focus is also how typed text may be handed in.
        ASSERT_TRUE(line->hasFocus()) << gridFirst;
        line->setText(QStringLiteral("打了一半"));
        if (gridFirst)
            grid.reset();
        view.reset();
        QApplication::processEvents();
        if (gridFirst)
            break;
        EXPECT_EQ(grid->itemText(2, u"xm"), QStringLiteral("人2"));
        EXPECT_EQ(grid->modifiedCount(), 0);
        EXPECT_TRUE(hook.isEmpty()) << hook.join(u',').toStdString();
        EXPECT_TRUE(messages.shown().empty());
        view = std::make_unique<GridView>();
        view->resize(900, 400);
        view->setGrid(grid.get());
        view->show();
        QApplication::processEvents();
    }
    // After the second pass the grid is gone, so the hook's list, which lives in the test, is the
    // remaining witness that nothing was written.
    EXPECT_TRUE(hook.isEmpty()) << hook.join(u',').toStdString();
}

TEST_F(GridViewTest, TurningReadOnlyWhileACellIsOpen)
{
    // The grid or the view turned read-only with a cell open: the typed text
    // is taken (program writes ignore read-only) and the cell closes; nothing
    // keeps reopening it.
    for (bool throughView : {false, true}) {
        auto *line = qobject_cast<QLineEdit *>(edit(1, "xm"));
        ASSERT_NE(line, nullptr);
        line->setText(throughView ? QStringLiteral("视图") : QStringLiteral("网格"));
        if (throughView)
            view->setReadOnly(true);
        else
            grid->setReadOnly(true);
        // Runs pending events before looking, so that a reopening queued by the change would have
        // happened by now.
        QApplication::processEvents();
        EXPECT_EQ(view->openEditor(), nullptr);
        EXPECT_EQ(grid->itemText(1, u"xm"), throughView ? QStringLiteral("视图") : QStringLiteral("网格"));
        // Read-only blocks editing but not moving: the click makes row 2 current and opens
        // nothing.
        QTest::mouseClick(view->table()->viewport(), Qt::LeftButton, {},
                          view->table()->visualRect(index(2, "xm")).center());
        QApplication::processEvents();
        EXPECT_EQ(grid->currentRow(), 2);
        EXPECT_EQ(view->openEditor(), nullptr);
        // Undoes the first pass so that the second starts from an editable grid with row 1
        // current. The view's own switch needs no undoing, as that pass is the last.
        grid->setReadOnly(false);
        grid->setRow(1);
    }
}

// Each edit style shows one thing and stores another. The test edits through the real editor,
// takes the value with acceptText(), and reads the stored code and the shown text separately.
TEST_F(GridViewTest, EditStylesStoreCodes)
{
    // Drop-down list: shows 女, stores 2.
    auto *box = qobject_cast<QComboBox *>(edit(1, "xbdm"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->currentText(), QStringLiteral("男"));
    box->setCurrentIndex(box->findText(QStringLiteral("女")));
    EXPECT_EQ(grid->acceptText(), 1);
    EXPECT_EQ(grid->itemText(1, u"xbdm"), QStringLiteral("2"));

    // Drop-down grid: shows the unit's name, stores its code.
    box = qobject_cast<QComboBox *>(edit(1, "gzdwdm"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->currentText(), QStringLiteral("一中"));
    // Index 1 is the second unit inserted by SetUp(), 二中 with code 430000002.
    box->setCurrentIndex(1);
    EXPECT_EQ(grid->acceptText(), 1);
    EXPECT_EQ(grid->itemText(1, u"gzdwdm"), QStringLiteral("430000002"));
    EXPECT_EQ(data(1, "gzdwdm"), QVariant(QStringLiteral("二中")));

    // Edit mask: the separators are not stored.
    auto *line = qobject_cast<QLineEdit *>(edit(1, "yhzh"));
    ASSERT_NE(line, nullptr);
    // Only digits are typed. The mask has 4 + 4 + 4 + 4 + 3 = 19 places, as many as the column
    // holds, and the hyphens appear only in the editor and in the display text.
    QTest::keyClicks(line, QStringLiteral("6222021234567890123"));
    EXPECT_EQ(grid->acceptText(), 1);
    EXPECT_EQ(grid->itemText(1, u"yhzh"), QStringLiteral("6222021234567890123"));
    EXPECT_EQ(data(1, "yhzh"), QVariant(QStringLiteral("6222-0212-3456-7890-123")));

    // Check box: the off value.
    EXPECT_TRUE(view->model()->setData(index(2, "cjks"), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(grid->itemText(2, u"cjks"), QStringLiteral("0"));

    // Read-only: nothing takes typing.
    view->setReadOnly(true);
    EXPECT_FALSE(view->model()->flags(index(1, "xm")).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(view->model()->setData(index(2, "cjks"), Qt::Checked, Qt::CheckStateRole));
}

TEST_F(GridViewTest, InsertDeleteAndReloadKeepTheViewInStep)
{
    // Inserts before row 2: the new blank row becomes row 2 and 人2 moves to row 3.
    const int r = grid->insertRow(2);
    EXPECT_EQ(view->model()->rowCount(), 4);
    EXPECT_EQ(data(3, "xm"), QVariant(QStringLiteral("人2")));
    EXPECT_TRUE(data(r, "xm").toString().isEmpty());
    grid->deleteRow(1);
    EXPECT_EQ(view->model()->rowCount(), 3);
    // Three rows remain, but the blank one has a null xh and count(xh) skips it, so the total is
    // 2.
    EXPECT_EQ(view->summaryLine(QStringLiteral("xm")), QStringLiteral("总人数: 2"));
    // "D" sorts downwards, so 人3 comes first and the row with the null xh does not.
    grid->setSort(QStringLiteral("xh D"));
    grid->sort();
    EXPECT_EQ(data(1, "xm"), QVariant(QStringLiteral("人3")));
    grid->reset();
    EXPECT_EQ(view->model()->rowCount(), 0);
}

TEST_F(GridViewTest, HundredThousandRowsScrollWithoutWidgetsPerCell)
{
    Grid big(viewDef());
    for (int i = 0; i < 100000; ++i) {
        const int r = big.insertRow(0);
        // Written by field number instead of name: in viewDef(), field 0 is xh and field 1 is xm.
        big.setItem(r, 0, Value::integer(i));
        big.setItem(r, 1, Value::string(QStringLiteral("人")));
    }
    GridView v;
    v.resize(800, 600);
    v.setGrid(&big);
    v.show();
    QApplication::processEvents();
    EXPECT_EQ(v.model()->rowCount(), 100000);
    big.scrollToRow(100000);
    QApplication::processEvents();
    EXPECT_EQ(v.table()->currentIndex().row(), 99999);
    // Cells must be painted by the delegate. If each visible cell had a widget, the viewport would
    // have far more children than this small bound allows.
    EXPECT_LT(v.table()->viewport()->children().size(), 5);
}

} // namespace

namespace {

TEST(GridViewChecks, ColumnsShowTheBoxAndItsWholeText)
{
    // Headers narrower than the box and its text.
    dw::GridDef d;
    d.columns = {dw::text(QStringLiteral("kd"), 1).header(QStringLiteral("设为\n考点")).checkBox(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("考点")),
                 dw::text(QStringLiteral("zt"), 1).header(QStringLiteral("登录")).checkBox(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("允许登录")),
                 dw::text(QStringLiteral("xm"), 1).header(QStringLiteral("名"))};
    Grid g(d);
    g.insertRow(0);
    g.setItem(1, u"kd", Value::string(QStringLiteral("1")));
    GridView v;
    v.setGrid(&g);
    v.show();
    QApplication::processEvents();
    for (int column : {0, 1}) {
        const QModelIndex cell = v.model()->index(0, column);
        QStyleOptionViewItem option;
        // Builds the style option by hand: palette, state and metrics from the viewport, then the
        // table's font, so that the delegate measures with the font the cells use. Without the
        // font, the hint could be too small and the check would prove little.
        option.initFrom(v.table()->viewport());
        option.font = v.table()->font();
        const int needed = v.table()->itemDelegateForIndex(cell)->sizeHint(option, cell).width();
        EXPECT_GE(v.table()->horizontalHeader()->sectionSize(column), needed) << column;
    }
}

TEST(GridViewChecks, ColumnsShowTheWidestTextOfTheirFormat)
{
    // Narrow headers and sizes over values as wide as their formats write.
    struct Case {
        dw::ColumnDef column;
        QVariant value;
        const char *shown;
    };
    // The values fill their formats: 400000 under "###,###0 " gives "400,000 " with its trailing
    // space. A date-time column shows only the date if its format says so, and date and time to
    // the second if it has none. The colour words of the last format do not appear in the text.
    const std::vector<Case> cases = {
        {dw::decimal(QStringLiteral("ks2"), 4).header(QStringLiteral("个税\n(元)")).displayFormat(QStringLiteral("####0.00 ")),
         QVariant::fromValue(*db::Decimal::parse(u"99999.99")), "99999.99 "},
        {dw::decimal(QStringLiteral("je"), 4).header(QStringLiteral("劳务费")).displayFormat(QStringLiteral("###,###0 ")),
         QVariant::fromValue(*db::Decimal::parse(u"400000")), "400,000 "},
        {dw::dateTime(QStringLiteral("kksj")).header(QStringLiteral("开考时间")).displayFormat(QStringLiteral("yyyy-mm-dd")),
         QDateTime(QDate(2024, 6, 7), QTime(9, 0)), "2024-06-07"},
        {dw::dateTime(QStringLiteral("sj")).header(QStringLiteral("时间")), QDateTime(QDate(2024, 6, 7), QTime(9, 0)),
         "2024-06-07 09:00:00"},
        {dw::number(QStringLiteral("rs")).header(QStringLiteral("人")).displayFormat(QStringLiteral("[BLUE]#,##0;[RED]-#,##0")),
         QVariant(qlonglong(12345)), "12,345"},
    };
    dw::GridDef d;
    for (const Case &c : cases)
        d.columns.push_back(c.column);
    Grid g(d);
    g.insertRow(0);
    for (const Case &c : cases)
        g.setItem(1, c.column.name, c.value);
    GridView v;
    v.setGrid(&g);
    v.show();
    QApplication::processEvents();
    // Checks the texts before the widths, so that a width is not approved for a text other than
    // the intended one.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(v.model()->index(0, int(i)).data().toString(), QString::fromUtf8(cases[i].shown)) << i;
    EXPECT_EQ(testsupport::firstCutCell(v).toStdString(), "");
}

TEST(GridViewChecks, CodeColumnsShowTheirWholeTexts)
{
    // A one-character state shown through its code table, under a short header:
    // the column holds the longest text a code shows, in a code table and in a
    // drop-down list.
    const std::vector<dw::CodeEntry> states{{QStringLiteral("考点未审核"), QStringLiteral("0")},
                                            {QStringLiteral("考区已审核通过"), QStringLiteral("2")}};
    dw::GridDef d;
    d.columns = {dw::text(QStringLiteral("sh"), 1).header(QStringLiteral("\n审核")).codeTable(states).readOnly(),
                 dw::text(QStringLiteral("zt"), 1).header(QStringLiteral("状态")).dropDownList(states)};
    Grid g(d);
    // Each row takes one state: row 1 the shorter text with code 0, row 2 the longer with code 2.
    // The column must hold both, though the stored values are one character long.
    for (int row = 1; row <= 2; ++row) {
        g.insertRow(0);
        g.setItem(row, u"sh", Value::string(states[size_t(row - 1)].code));
        g.setItem(row, u"zt", Value::string(states[size_t(row - 1)].code));
    }
    GridView v;
    v.setGrid(&g);
    v.show();
    QApplication::processEvents();
    for (int row : {0, 1})
        for (int column : {0, 1}) {
            const QModelIndex cell = v.model()->index(row, column);
            QStyleOptionViewItem option;
            option.initFrom(v.table()->viewport());
            option.font = v.table()->font();
            const int needed = v.table()->itemDelegateForIndex(cell)->sizeHint(option, cell).width();
            EXPECT_GE(v.table()->horizontalHeader()->sectionSize(column), needed) << row << ' ' << column;
        }
}

TEST(GridViewChecks, ColumnsFollowAFontTheListGetsLater)
{
    // A list laid out first and then placed in a page with a larger font
    // (as the clearing window's exam list is): its columns widen with it.
    dw::GridDef d;
    d.columns = {dw::dateTime(QStringLiteral("kksj")).header(QStringLiteral("开考时间")).displayFormat(QStringLiteral("yyyy-mm-dd")).readOnly(),
                 dw::text(QStringLiteral("sh"), 1).header(QStringLiteral("审核")).codeTable({{QStringLiteral("考区已审核"), QStringLiteral("2")}}).readOnly()};
    Grid g(d);
    g.insertRow(0);
    g.setItem(1, u"kksj", Value::dateTime(QDateTime(QDate(2026, 12, 28), QTime(9, 0))));
    g.setItem(1, u"sh", Value::string(QStringLiteral("2")));
    QWidget page;
    auto *v = new GridView(&page);
    // The grid is attached, and the columns laid out, before the font changes. Setting it after
    // the font would not test whether the widths are worked out again.
    v->setGrid(&g);
    QFont larger = page.font();
    larger.setPointSize(larger.pointSize() + 6);
    // The font is set on the page, not on the view; Qt passes it down to child widgets, which is
    // how the list learns of it.
    page.setFont(larger);
    page.resize(800, 300);
    v->resize(800, 300);
    page.show();
    QApplication::processEvents();
    for (int column : {0, 1}) {
        const QModelIndex cell = v->model()->index(0, column);
        QStyleOptionViewItem option;
        option.initFrom(v->table()->viewport());
        option.font = v->table()->font();
        const int needed = v->table()->itemDelegateForIndex(cell)->sizeHint(option, cell).width();
        EXPECT_GE(v->table()->horizontalHeader()->sectionSize(column), needed) << column;
    }
}

TEST(GridViewChecks, NamesFitTheirRowsWhollyOrWithinTheView)
{
    // A 50-character name (one astral) beside counts: a column that fits its
    // rows wholly widens to it; one that fits within the view takes only the
    // room the counts leave, follows the view's width and is never narrower
    // than its own width; a name typed later widens it again.
    const QString longest =
        QStringLiteral("湖南省长沙市开福区湖南师范大学附属中学博才实验中学𠮷洪山校区初中部暨国际部教育教学研究中心办公室二三");
    // Runs the same steps under both policies: fitRows() lets the column grow past the view's
    // edge, fitRowsWithinView() limits it to the space beside the counts.
    for (bool withinView : {false, true}) {
        SCOPED_TRACE(withinView);
        dw::ColumnDef name = dw::text(QStringLiteral("mc"), 12).header(QStringLiteral("单位"));
        if (withinView)
            name.fitRowsWithinView();
        else
            name.fitRows();
        dw::GridDef d;
        d.columns = {name, dw::number(QStringLiteral("rs_l")).header(QStringLiteral("男")),
                     dw::number(QStringLiteral("rs_n")).header(QStringLiteral("女"))};
        Grid g(d);
        g.insertRow(0);
        g.setItem(1, u"mc", Value::string(QStringLiteral("一中")));
        GridView v;
        v.resize(400, 200);
        v.setGrid(&g);
        v.show();
        QApplication::processEvents();
        const QHeaderView *header = v.table()->horizontalHeader();
        // The width with only the short name 一中 in the grid, which serves as the lower bound for
        // the later checks.
        const int own = header->sectionSize(0);
        g.insertRow(0);
        g.setItem(2, u"mc", Value::string(longest));
        QApplication::processEvents();
        const int women = g.columnIndex(u"rs_n");
        // True when the right edge of the last column lies inside the viewport, which means the
        // long name has not pushed the counts out of sight.
        const auto countsInView = [&] {
            return header->sectionViewportPosition(women) + header->sectionSize(women) <= v.table()->viewport()->width();
        };
        if (!withinView) {
            EXPECT_EQ(testsupport::firstCutCell(v).toStdString(), "");
        } else {
            EXPECT_GT(header->sectionSize(0), own);
            EXPECT_TRUE(countsInView());
            EXPECT_EQ(testsupport::cutBesideRoom(v).toStdString(), "");
            // Room enough: the name whole; a narrower view again gives way, to the own width at most.
            v.resize(1300, 200);
            QApplication::processEvents();
            EXPECT_EQ(testsupport::firstCutCell(v).toStdString(), "");
            v.resize(150, 200);
            QApplication::processEvents();
            // At 150 pixels there is no room to give, so the column returns exactly to its own
            // width and no further, even if the counts then fall outside the view.
            EXPECT_EQ(header->sectionSize(0), own);
            v.resize(400, 200);
            QApplication::processEvents();
            EXPECT_TRUE(countsInView());
        }
        // A name set later (typed or written by the program) widens the column.
        g.setItem(1, u"mc", Value::string(QStringLiteral("长沙市")));
        v.resize(1300, 200);
        QApplication::processEvents();
        // Row 2 already holds the long name, so this one is a character longer. The column has to
        // grow beyond the width it has, which a fit made only when rows are added would miss.
        g.setItem(1, u"mc", Value::string(longest + QStringLiteral("一")));
        QApplication::processEvents();
        EXPECT_EQ(testsupport::firstCutCell(v).toStdString(), "");
    }
}

TEST(GridViewChecks, AColumnHoldsTheWidestValueItNames)
{
    // "###,##0.00" writes six whole places; the largest fee has seven.
    dw::GridDef d;
    d.columns = {dw::decimal(QStringLiteral("sflwf"), 2).header(QStringLiteral("可发")).displayFormat(QStringLiteral("###,##0.00"))
                     .holds(QStringLiteral("9,999,999.00"))};
    Grid g(d);
    g.insertRow(0);
    // Seven whole digits under a format with six places: the number is still written in full as
    // 9,999,999.00. The width therefore has to come from the value given to holds() and not from
    // the format.
    g.setItem(1, u"sflwf", Value::decimal(*db::Decimal::parse(u"9999999")));
    GridView v;
    v.setGrid(&g);
    v.show();
    QApplication::processEvents();
    // displayText() takes a grid row counted from 1 and a field counted from 0.
    EXPECT_EQ(g.displayText(1, 0), QStringLiteral("9,999,999.00"));
    EXPECT_EQ(testsupport::firstCutCell(v).toStdString(), "");
}

TEST(GridViewMasks, PercentAndDateMasksStoreTheirValues)
{
    dw::GridDef d;
    d.columns = {dw::decimal(QStringLiteral("sl"), 4).editMask(QStringLiteral("##0.#0%")).displayFormat(QStringLiteral("##0.#0%")),
                 dw::date(QStringLiteral("kksj")).editMask(QStringLiteral("yyyy-mm-dd")).displayFormat(QStringLiteral("yyyy-mm-dd"))};
    Grid g(d);
    g.insertRow(0);
    g.setItem(1, u"sl", Value::decimal(*db::Decimal::parse(u"0.03")));
    GridView v;
    v.setGrid(&g);
    v.show();
    const QModelIndex sl = v.model()->index(0, 0), kksj = v.model()->index(0, 1);
    // The percent sign in the format multiplies by 100: the stored 0.03 shows as 3.00%.
    EXPECT_EQ(sl.data().toString(), QStringLiteral("3.00%"));
    v.table()->setCurrentIndex(sl);
    if (!v.openEditor())
        v.table()->edit(sl);
    auto *line = qobject_cast<QLineEdit *>(v.openEditor());
    ASSERT_NE(line, nullptr);
    // The editor offers the percentage without sign or trailing zeros. What is typed is divided by
    // 100 again, so 5.5 below is stored as 0.055, within the column's four decimals.
    EXPECT_EQ(line->text(), QStringLiteral("3"));
    line->setText(QStringLiteral("5.5"));
    EXPECT_EQ(g.acceptText(), 1);
    EXPECT_EQ(g.item(1, u"sl"), Value::decimal(*db::Decimal::parse(u"0.055")));

    v.table()->setCurrentIndex(kksj);
    if (!v.openEditor())
        v.table()->edit(kksj);
    line = qobject_cast<QLineEdit *>(v.openEditor());
    ASSERT_NE(line, nullptr);
    line->setText(QStringLiteral("2015-06-07"));
    EXPECT_EQ(g.acceptText(), 1);
    EXPECT_EQ(g.item(1, u"kksj"), Value::date(QDate(2015, 6, 7)));
    EXPECT_EQ(kksj.data().toString(), QStringLiteral("2015-06-07"));
    // Removes the mask's hyphen and the blanks of unfilled places, so that a half-filled field
    // gives only the digits typed.
    EXPECT_EQ(dw::unmasked(QStringLiteral("####-####"), QStringLiteral("1234-56  ")), QStringLiteral("123456"));
}

TEST(GridViewMasks, NumberMasksTakeTheirPlacesOnly)
{
    dw::GridDef d;
    d.columns = {dw::decimal(QStringLiteral("je"), 4).editMask(QStringLiteral("###,###0")),
                 dw::decimal(QStringLiteral("sl"), 4).editMask(QStringLiteral("##0.#0%"))};
    Grid g(d);
    g.insertRow(0);
    GridView v;
    v.setGrid(&g);
    v.show();
    // Opens the cell in the given column of the only row and returns its line edit, or null if the
    // editor is of another kind or did not open.
    auto editorAt = [&](int column) {
        const QModelIndex at = v.model()->index(0, column);
        v.table()->setCurrentIndex(at);
        if (!v.openEditor())
            v.table()->edit(at);
        return qobject_cast<QLineEdit *>(v.openEditor());
    };
    // taken tells whether the validator accepts the text as complete. The mask limits whole digits
    // only: "###,###0" has seven places, so 1234567 passes and 12345678 does not; "##0.#0%" has
    // three, so 1234 fails. Extra decimals pass, as in 1234.56 and 1.555, and a sign, a letter or
    // a second point is refused.
    const struct {
        int column;
        const char *text;
        bool taken;
    } cases[] = {
        {0, "1234567", true},  {0, "1,234,567", true}, {0, "12345678", false}, {0, "1234.56", true},
        {0, "-5", false},      {1, "12.55", true},     {1, "123.5", true},     {1, "1234", false},
        {1, "1.555", true},    {0, "12.", true},       {0, "1.2.3", false},    {0, "12a", false},
    };
    for (const auto &c : cases) {
        QLineEdit *line = editorAt(c.column);
        ASSERT_NE(line, nullptr);
        ASSERT_NE(line->validator(), nullptr);
        // validate() takes text and cursor position by reference, so it gets a copy of its own.
        // The text is never put into the editor; only the validator's answer is tested.
        QString text = QString::fromLatin1(c.text);
        int at = 0;
        EXPECT_EQ(line->validator()->validate(text, at) == QValidator::Acceptable, c.taken) << c.text;
        g.acceptText();
    }
}

// Typed key by key into the real editor: every digit reaches the grid, whose
// rule for the column decides. A count refuses a fraction with its sentence
// and keeps what it held; a decimal takes the number as typed.
TEST(GridViewMasks, EveryTypedDigitReachesTheGridsRule)
{
    const QString countRule = QStringLiteral("考场数只能是整数，请重新输入！");
    // For a count, 12.7 is refused while 12.0 is stored as 12, because its fraction is zero. For a
    // percentage the result is rounded to the column's four decimals: 1.555 becomes 0.01555 and is
    // stored as 0.0156.
    const struct {
        const char *mask;
        const char *typed;
        bool count;
        const char *stored; // nullptr: refused, nothing stored
    } cases[] = {
        {"###,###0", "12.7", true, nullptr},       {"###,###0", "12", true, "12"},
        {"###,###0", "1,234", true, "1234"},       {"###,###0", "12.7", false, "12.7"},
        {"###,###0", "9999999.5", false, "9999999.5"}, {"##0.#0%", "1.555", false, "0.0156"},
        {"##0.#0%", "12.5", false, "0.125"},       {"###,###0", "12.0", true, "12"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " " + c.typed);
        // A new collector for each case, so that a refusal in one cannot be mistaken for a message
        // in the next.
        platform::ScriptedMessages messages;
        dw::GridDef d;
        const QString mask = QString::fromLatin1(c.mask);
        // The rule "1=1" holds for any input, so it cannot be what refuses 12.7; the number column
        // itself does, and it reports the sentence given with the rule.
        d.columns = {c.count ? dw::number(QStringLiteral("kc")).editMask(mask).validation(QStringLiteral("1=1"), countRule)
                             : dw::decimal(QStringLiteral("kc"), 4).editMask(mask)}; // as the tax rate
        Grid g(d);
        g.insertRow(0);
        GridView v;
        v.setGrid(&g);
        v.show();
        const QModelIndex at = v.model()->index(0, 0);
        v.table()->setCurrentIndex(at);
        if (!v.openEditor())
            v.table()->edit(at);
        auto *line = qobject_cast<QLineEdit *>(v.openEditor());
        ASSERT_NE(line, nullptr);
        QTest::keyClicks(line, QString::fromLatin1(c.typed));
        // Each key passes the validator on its own, so unfinished texts such as "12." must be
        // allowed on the way. A swallowed key would show here, before the grid is asked.
        EXPECT_EQ(line->text(), QString::fromLatin1(c.typed)) << "no key refused";
        g.acceptText();
        if (c.stored) {
            EXPECT_EQ(g.item(1, u"kc").toString(), QString::fromLatin1(c.stored));
            EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();
        } else {
            // The row was inserted without a value, so a refused entry must leave the cell null,
            // not 0 or a shortened number.
            EXPECT_TRUE(g.item(1, u"kc").isNull()) << g.item(1, u"kc").toString().toStdString();
            EXPECT_TRUE(messages.texts().contains(countRule)) << messages.texts().join(u'|').toStdString();
        }
    }
}

} // namespace
