/*
 * Builds the blacklist window and turns its clicks into calls on Blacklist and on the bar rules. A
 * click in the staff list puts the person into the entry sentence and looks up an existing bar;
 * record() checks the sentence, writes the bar and reads the bar list again; remove() deletes the
 * chosen bar. m_barChosen links these steps: each of them sets it, and remove() goes ahead only
 * while it is true. open() must load the units and the rows before any of this has data to work
 * on.
 */
#include "registers/blacklist/w_hmd.h"

#include "registers/blacklist/BarRules.h"
#include "registers/blacklist/Blacklist.h"
#include "registers/common/Buttons.h"

#include "core/base/Refusal.h"
#include "core/base/Sheet.h"
#include "core/base/w_base_logic.h"
#include "core/base/w_cz.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_dh_edit.h"
#include "core/controls/uo_editmask.h"
#include "core/controls/uo_picbutton.h"
#include "core/dialogs/w_px.h"
#include "platform/MessageService.h"
#include "platform/TextLimit.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace registers {

using core::app;

namespace {

// The object name is set to the member's name, and the font is forced to Arial whatever the parent
// uses; a caller wanting another font sets it afterwards, as is done for st_1.
QLabel *label(QWidget *parent, const char *name, const QString &text, bool red = false)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f = l->font();
    f.setFamily(QStringLiteral("Arial"));
    l->setFont(f);
    if (red)
        l->setStyleSheet(QStringLiteral("color: red;"));
    return l;
}

void stop(QWidget *parent, const QString &text)
{
    platform::messageBox(app().sys_ts, text, platform::Icon::StopSign, platform::Buttons::Ok, 1, parent);
}

} // namespace

w_hmd::w_hmd(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("黑名单管理"));
    core::opensAtAreaSize(this);
    // Has to come first: the title and the Blacklist below both use grid(), and the Blacklist
    // keeps a reference to that very grid. Setting another data object later would leave the
    // reference behind.
    setDataObject(d_hmd());
    dw_1->setTitle(grid()->def().title);
    m_list = std::make_unique<Blacklist>(*grid(), staffScope(app()));

    st_1 = label(this, "st_1", QStringLiteral("工作单位："));
    st_1->setFont(QFont(QStringLiteral("宋体")));
    ddlb_2 = new core::uo_ddlb(this);
    ddlb_2->setObjectName(QStringLiteral("ddlb_2"));
    ddlb_2->tag = QStringLiteral("选择工作单位");
    ddlb_2->setMinimumContentsLength(24);
    uo_2 = picButton(this, "uo_2", QStringLiteral("查找(&F)"), QStringLiteral("查找符合指定条件的人员"), QStringLiteral("Find!"));
    uo_1 = picButton(this, "uo_1", QStringLiteral("排序(&S)"), QStringLiteral("按指定规则排序"), QStringLiteral("Sort!"));
    dw_2 = new dw::GridView(this);
    dw_2->setObjectName(QStringLiteral("dw_2"));
    // The view only borrows the staff grid, which belongs to m_list; the destructor undoes this
    // link.
    dw_2->setGrid(&m_list->staff());
    dw_2->setTitle(m_list->staff().def().title);
    dw_2->setTitleVisible(true);
    st_2 = label(this, "st_2", QStringLiteral("编号："));
    st_bh = label(this, "st_bh", {}, true);
    st_3 = label(this, "st_3", QStringLiteral("姓名："));
    st_xm = label(this, "st_xm", {}, true);
    st_6 = label(this, "st_6", QStringLiteral("因为"));
    sle_1 = new core::uo_dh_edit(this);
    sle_1->setObjectName(QStringLiteral("sle_1"));
    // The same 50 characters as the width of the reason column yy in d_hmd().
    platform::limitCharacters(sle_1, 50);
    sle_1->setStyleSheet(QStringLiteral("color: red;"));
    sle_1->tag = QStringLiteral("输入该名工作人员被记入黑名单的原因（如：参与作弊，考场出现大面积雷同试卷等）");
    st_4 = label(this, "st_4", QStringLiteral("自"));
    em_6 = new core::uo_editmask(this);
    em_6->setObjectName(QStringLiteral("em_6"));
    em_6->setMask(QStringLiteral("yyyy-mm-dd"));
    em_6->setStyleSheet(QStringLiteral("color: red;"));
    em_6->tag = QStringLiteral("从这个日期开始（不设定开始日期系统默认从现在的日期开始）");
    st_17 = label(this, "st_17", QStringLiteral("至"));
    em_7 = new core::uo_editmask(this);
    em_7->setObjectName(QStringLiteral("em_7"));
    em_7->setMask(QStringLiteral("yyyy-mm-dd"));
    em_7->setStyleSheet(QStringLiteral("color: red;"));
    em_7->tag = QStringLiteral("到这个日期结束（不输入将被永远禁止参与教育考试工作）");
    st_7 = label(this, "st_7", QStringLiteral("禁止参与考试工作。"));
    cb_add = picButton(this, "cb_add", QStringLiteral("记录(&I)"), QStringLiteral("将选定的工作人员记入黑名单"),
                       QStringLiteral("tx\\add.jpg"));
    cb_del = picButton(this, "cb_del", QStringLiteral("删除(&D)"), QStringLiteral("删除选中的黑名单记录"),
                       QStringLiteral("tx\\del.jpg"));

    // Unit list; staff list; the entry sentence with the buttons; bars.
    auto *top = new QHBoxLayout;
    top->addWidget(st_1);
    top->addWidget(ddlb_2);
    top->addStretch(1);
    top->addWidget(uo_2);
    top->addWidget(uo_1);
    auto *who = new QHBoxLayout;
    for (QWidget *w : {st_2, st_bh, st_3, st_xm, st_6})
        who->addWidget(w);
    st_bh->setMinimumWidth(80);
    st_xm->setMinimumWidth(100);
    who->addWidget(sle_1, 1);
    auto *when = new QHBoxLayout;
    // The casts give the braced list a single element type; labels and edit masks mixed would not
    // compile. The list of labels above needs none, as all its members are QLabel pointers.
    for (QWidget *w : {static_cast<QWidget *>(st_4), static_cast<QWidget *>(em_6), static_cast<QWidget *>(st_17),
                       static_cast<QWidget *>(em_7), static_cast<QWidget *>(st_7)})
        when->addWidget(w);
    when->addStretch(1);
    // cb_5 and cb_6 come from the base window's button row. They are taken out of that layout
    // before they are added beside the record and delete buttons, as a widget should sit in one
    // layout only.
    buttonRow()->removeWidget(cb_5);
    buttonRow()->removeWidget(cb_6);
    for (QWidget *w : {cb_add, cb_del, cb_5, cb_6})
        when->addWidget(w);
    // dw_1 is taken out first so that positions 0 to 4 can be filled from top to bottom. The
    // stretch factors share the spare height 3 to 4 between the staff list and the bars.
    windowLayout()->removeWidget(dw_1);
    windowLayout()->insertLayout(0, top);
    windowLayout()->insertWidget(1, dw_2, 3);
    windowLayout()->insertLayout(2, who);
    windowLayout()->insertLayout(3, when);
    windowLayout()->insertWidget(4, dw_1, 4);

    // Follows the work, not the layout: pick a person, fill in the sentence, press a button, and
    // only then the bars and the filter controls. Each neighbouring pair is linked in turn.
    QWidget *order[] = {dw_2, sle_1, em_6, em_7, cb_add, cb_del, cb_5, cb_6, dw_1, ddlb_2, uo_2, uo_1};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(ddlb_2, &QComboBox::activated, this, &w_hmd::chooseUnit);
    connect(uo_2, &core::uo_picbutton::clicked, this, &w_hmd::find);
    connect(uo_1, &core::uo_picbutton::clicked, this, &w_hmd::sortByDialog);
    connect(dw_2, &dw::GridView::clicked, this, &w_hmd::staffClicked);
    connect(cb_add, &core::uo_picbutton::clicked, this, &w_hmd::record);
    connect(cb_del, &core::uo_picbutton::clicked, this, &w_hmd::remove);
}

w_hmd::~w_hmd()
{
    // m_list, and the staff grid with it, is destroyed right after this body, while dw_2 as a
    // child widget lives until the QWidget base destructor runs. Without the detach the view would
    // hold a dangling pointer in between.
    dw_2->setGrid(nullptr);
}

void w_hmd::open()
{
    ddlb_2->clear();
    // Without the unit list the window is of no use: the error is shown, closing is scheduled, and
    // no rows are read.
    if (!m_list->loadUnits()) {
        grid()->sqlca().showError(this);
        core::closeLater(this);
        return;
    }
    for (const UnitEntry &e : m_list->unitEntries())
        ddlb_2->addItem(e.text, e.code);
    // Only greys the buttons out; record() and remove() ask for the right again before they write.
    if (!mayChangeBlacklist(app())) {
        cb_add->setEnabled(false);
        cb_del->setEnabled(false);
    }
    // Setting the index in code does not emit activated, so chooseUnit() does not run here, before
    // there are rows.
    ddlb_2->setCurrentIndex(0);
    // Handles pending events, such as painting the window, before the queries keep the thread
    // busy.
    QCoreApplication::processEvents();
    // Read-only before the rows arrive, so that no cell opens for typing.
    dw_1->setReadOnly(true);
    dw_2->setReadOnly(true);
    m_list->retrieve();
    for (QWidget *b : {cb_2, cb_4, cb_1, cb_3})
        b->setVisible(false);
}

// ---------------------------------------------------------------- staff list

void w_hmd::chooseUnit(int index)
{
    m_list->chooseUnit(index);
    // The person shown may no longer be among the filtered rows, so the sentence is emptied and
    // someone has to be picked again.
    st_bh->clear();
    st_xm->clear();
}

void w_hmd::find()
{
    core::w_cz::openModal(this);
    // The dialog leaves its result in the application object: sx_cg is 1 when a search is to be
    // made, and sx_tj holds the condition.
    if (app().sx_cg != 1)
        return;
    // A condition on columns the list does not carry leaves it as it is.
    if (m_list->staff().setFilter(app().sx_tj) == 1)
        m_list->staff().filter();
}

void w_hmd::sortByDialog()
{
    if (const auto criteria = core::dialogs::w_px::ask(QStringLiteral("d_gzry_px"), this)) {
        // A cancelled dialog yields no criteria, and criteria the grid does not accept leave the
        // present order alone.
        if (m_list->staff().setSort(*criteria) == 1)
            m_list->staff().sort();
    }
}

void w_hmd::staffClicked(int row, const QString &object)
{
    dw::Grid &staff = m_list->staff();
    // A click on a heading gives the new sort text; any other click gives a null string and falls
    // through to picking a person. The test is for null, not for empty.
    const QString criteria = core::toggledSort(object, staff.sortText());
    if (!criteria.isNull()) {
        staff.setSort(criteria);
        staff.sort();
        return;
    }
    const auto person = m_list->pick(row);
    if (!person)
        return;
    st_bh->setText(person->xh);
    st_xm->setText(person->xm);
    m_pickedSfzh = person->sfzh;
    // With a bar, its row is scrolled to and counts as chosen, ready for removal. Without one the
    // list goes to row 1, but m_barChosen turns false: otherwise the delete button would take the
    // bar of whoever stands first.
    const int bar = m_list->findBar(person->xh.toLongLong());
    grid()->scrollToRow(bar > 0 ? bar : 1);
    m_barChosen = bar > 0;
}

void w_hmd::dw_1_clicked(int row, const QString &object)
{
    // Object names ending in "_t" are headings, and row 0 is no data row; a click on either
    // chooses nothing.
    if (row >= 1 && !object.endsWith(QLatin1String("_t")))
        m_barChosen = true;
}

// ---------------------------------------------------------------- recording and removing

void w_hmd::record()
{
    if (!mayChangeBlacklist(app())) {
        stop(this, NoRecordRight);
        return;
    }
    const BarInput input{st_bh->text(), sle_1->text(), em_6->text(), em_7->text(), st_xm->text(), m_pickedSfzh};
    // The duplicate check looks in the loaded bar list through this callback, without a query of
    // its own.
    const auto refusal = checkBar(input, [this](qint64 xh) { return m_list->findBar(xh) > 0; });
    if (refusal) {
        stop(this, refusal->message);
        // Puts the cursor where the user can correct the refused entry. Nothing has been written
        // at this point, and the entry stays as typed.
        switch (refusal->focus) {
        case BarField::StaffList:
            dw_2->setFocus();
            break;
        case BarField::Reason:
            sle_1->setFocus();
            break;
        case BarField::FirstDay:
            em_6->setFocus();
            break;
        case BarField::LastDay:
            em_7->setFocus();
            break;
        case BarField::None:
            break;
        }
        return;
    }
    if (const core::WriteOutcome recorded = recordBar(grid()->sqlca(), app(), input);
        recorded.result != core::WriteResult::Done) {
        core::showWriteFailure(this, grid()->sqlca(), recorded);
        // A refusal leads to a fresh read of both lists. After any other failure the lists and the
        // entry stay as they are, so the user can try again.
        if (recorded.result == core::WriteResult::Refused) {
            // Both lists as they stand now; the person is to be picked again.
            st_bh->clear();
            st_xm->clear();
            m_list->retrieve();
            m_barChosen = false;
        }
        return;
    }
    // Taken from the input, which holds its own copy of the number, so clearing the labels below
    // does not lose it.
    const qint64 xh = input.xh.trimmed().toLongLong();
    st_bh->clear();
    st_xm->clear();
    sle_1->clear();
    // Only the bars are read again, as the staff rows have not changed. The new row has to come
    // from the query, since name and unit are joined in from the staff table.
    grid()->retrieve();
    const int row = m_list->findBar(xh);
    if (row > 0)
        grid()->scrollToRow(row);
    // The new bar counts as chosen, so it can be removed again at once. If the fresh list does not
    // contain it, nothing is chosen.
    m_barChosen = row > 0;
}

void w_hmd::remove()
{
    dw::Grid &bars = *grid();
    const int row = bars.currentRow();
    // A current row alone is not enough: after loading or scrolling, one may be current that
    // nobody selected.
    if (row < 1 || row > bars.rowCount() || !m_barChosen) {
        stop(this, ChooseBarFirst);
        return;
    }
    if (!mayChangeBlacklist(app())) {
        stop(this, NoDeleteRight);
        return;
    }
    // Captures the bar as the user sees it, so that removeBar() receives the reason and both dates
    // along with the number. An empty date becomes an invalid QDate.
    const ShownBar shown{bars.itemInteger(row, u"xh"), bars.itemText(row, u"xm"), bars.itemText(row, u"yy"),
                         bars.item(row, u"ks_sj").toDate(), bars.item(row, u"js_sj").toDate()};
    if (!platform::askYesNo(app().sys_ts, confirmRemoval(shown.xh, shown.xm), 2, this))
        return;
    if (const core::WriteOutcome removed = removeBar(bars.sqlca(), app(), shown); removed.result != core::WriteResult::Done) {
        core::showWriteFailure(this, bars.sqlca(), removed);
        if (removed.result == core::WriteResult::Refused) {
            // The bars as they stand now.
            bars.retrieve();
            m_barChosen = false;
        }
        return;
    }
    // Only the list changes here: the bar is gone from the table already.
    bars.deleteRow(row);
    // Clears the change marks, so the row just taken out does not count as a deletion still to be
    // saved.
    bars.resetUpdate();
    // Another bar may have moved into the current position; it has to be clicked before it can be
    // removed.
    m_barChosen = false;
}

} // namespace registers
