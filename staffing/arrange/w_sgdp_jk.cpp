/*
 * Lets the user arrange an exam's invigilators by hand, with the free persons in dw_1 and the
 * groups of one site in dw_2. Clicks leave the chosen person in st_xh and the chosen group and
 * position in st_zb and st_jyb; these labels are the only record of the choice, and placeChosen()
 * and removeChosen() read it back from their texts. The changes themselves are made by m_arr,
 * which works on both grids. An exam must be chosen before a site, as chooseExam() loads the data
 * that chooseSite() filters. x_g() is 1 while changes wait to be saved.
 */
#include "staffing/arrange/w_sgdp_jk.h"

#include "staffing/common/Refusals.h"

#include "core/Codes.h"
#include "staffing/arrange/ArrangeGrids.h"
#include "staffing/arrange/Arrangement.h"
#include "staffing/common/Entries.h"
#include "staffing/common/GroupBands.h"
#include "staffing/common/HeaderSort.h"

#include "core/base/Sheet.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_dh_edit.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"
#include "platform/db/Sqlca.h"
#include "platform/grid/BandView.h"
#include "platform/report/Printing.h"
#include "platform/TextLimit.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace staffing {

using core::app;

namespace {

const QString Error = QStringLiteral("错误");
const QString NoPerson = QStringLiteral("请先在左边列表中选择可供调配的监考员！");
const QString NoPlace = QStringLiteral("请先在右边列表中选择调配监考员安排的具体位置（组别，甲、乙或丙）！");
const QString NoRemovePlace = QStringLiteral("请先选择需要清除监考员安排的具体位置（组别，甲、乙或丙）！");
const QString Replace = QStringLiteral("这个位置已经安排了监考员，确认重新安排监考员吗？");
const QString Reread = QStringLiteral("数据没有保存，真的要重新读入数据库信息吗？");
const QString NoName = QStringLiteral("请先输入姓名！");
const QString NotFound = QStringLiteral("没有找到符合条件的监考员！");

// Text that is empty, not a number or too large for an int gives 0, which the callers treat as
// nothing chosen.
int wholeNumber(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

QLabel *status(QWidget *parent, const QString &name)
{
    QLabel *l = core::makeLabel(parent, name, QString(), QStringLiteral("Arial"), 12);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: blue"));
    return l;
}

// The position a grid column stands for: 1, 2 or 3 for the member columns
// (names beginning with "y"), 0 for any other object.
int positionOfColumn(const QString &object)
{
    if (!object.startsWith(QLatin1Char('y')) || object.endsWith(QStringLiteral("_t")))
        return 0;
    // The digit in the name decides: y_xm2 gives 2, y_gzdwdm3 gives 3, and y_xm without a digit
    // gives 1. A new column beginning with "y" must follow this naming.
    if (object.contains(QLatin1Char('2')))
        return 2;
    if (object.contains(QLatin1Char('3')))
        return 3;
    return 1;
}

} // namespace

w_sgdp_jk::w_sgdp_jk(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("手工调配监考员"));
    core::opensAtAreaSize(this);
    setDataObject(arrange::d_ksry_ap());
    dw_1->setTitle(QStringLiteral("空闲监考员表  双击某行直接调配到选定的位置"));
    dw_1->setTitleVisible(true);
    m_groups = std::make_unique<dw::Grid>(arrange::d_jky_ap());
    // The group grid uses the same connection as the window's own grid.
    m_groups->setTransObject(&grid()->sqlca());
    // m_arr keeps references to both grids, so neither may be replaced while it exists.
    m_arr = std::make_unique<Arrangement>(*grid(), *m_groups);

    auto list = [this](const QString &name, const QString &tag) {
        auto *l = new core::uo_ddlb(this);
        l->setObjectName(name);
        l->tag = tag;
        l->setMinimumContentsLength(24);
        return l;
    };
    st_6 = core::makeLabel(this, QStringLiteral("st_6"), QStringLiteral("考试名称："), QStringLiteral("Arial"), 12);
    ddlb_1 = list(QStringLiteral("ddlb_1"), QStringLiteral("选择考试项目"));
    st_1 = core::makeLabel(this, QStringLiteral("st_1"), QStringLiteral("考点名称："), QStringLiteral("Arial"), 12);
    ddlb_2 = list(QStringLiteral("ddlb_2"), QStringLiteral("选择考点"));
    dw_2 = new dw::BandView(this);
    dw_2->setObjectName(QStringLiteral("dw_2"));
    dw_2->setBands(groupScreenBands());
    dw_2->setGrid(m_groups.get());
    dw_2->setTitle(QStringLiteral("监考员安排表  双击监考员，取消安排；单击空白位置，直接调配"));
    dw_2->setTitleVisible(true);
    uo_1 = core::uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("调配(&D)"),
                                    QStringLiteral("将选定的空闲监考员调配到选定的位置"), QStringLiteral("Next!"));
    st_2 = core::makeLabel(this, QStringLiteral("st_2"), QStringLiteral("位置：第            组，监考员   "),
                           QStringLiteral("Arial"), 12);
    st_2->setStyleSheet(QStringLiteral("color: red"));
    st_3 = core::makeLabel(this, QStringLiteral("st_3"), QStringLiteral("监考员："), QStringLiteral("Arial"), 12);
    st_3->setStyleSheet(QStringLiteral("color: red"));
    uo_2 = core::uo_picbutton::make(this, QStringLiteral("uo_2"), QStringLiteral("取消(&C)"),
                                    QStringLiteral("清除选定位置的监考员"), QStringLiteral("Prior!"));
    uo_3 = core::uo_picbutton::make(this, QStringLiteral("uo_3"), QStringLiteral("清空(&D)"),
                                    QStringLiteral("清除这个考点的监考员安排，重新调配"), QStringLiteral("tx\\del.jpg"));
    st_zb = status(this, QStringLiteral("st_zb"));
    st_jyb = status(this, QStringLiteral("st_jyb"));
    st_xh = status(this, QStringLiteral("st_xh"));
    st_xmxb = status(this, QStringLiteral("st_xmxb"));
    st_4 = core::makeLabel(this, QStringLiteral("st_4"), QStringLiteral("筛选："), QStringLiteral("Arial"), 12);
    ddlb_3 = list(QStringLiteral("ddlb_3"), QStringLiteral("选择需要查找的类型"));
    ddlb_3->addItems({QStringLiteral("1-全部"), QStringLiteral("2-缺监考员的组"), QStringLiteral("3-没有女监考员的组"),
                      QStringLiteral("4-全是男监考员的组"), QStringLiteral("5-全是女监考员的组"),
                      QStringLiteral("6-来自同一单位的组"), QStringLiteral("7-有本单位监考员的组"),
                      QStringLiteral("8-没有本单位监考员的组")});
    uo_4 = core::uo_picbutton::make(this, QStringLiteral("uo_4"), QStringLiteral("打印(&P)"),
                                    QStringLiteral("打印监考员安排"), QStringLiteral("tx\\print.jpg"));
    uo_5 = core::uo_picbutton::make(this, QStringLiteral("uo_5"), QStringLiteral("导出(&O)"),
                                    QStringLiteral("导出监考员安排"), QStringLiteral("StepOut!"));
    st_5 = core::makeLabel(this, QStringLiteral("st_5"), QStringLiteral("按姓名查找"), QStringLiteral("宋体"), 12);
    sle_1 = new core::uo_dh_edit(this);
    sle_1->setObjectName(QStringLiteral("sle_1"));
    sle_1->tag = QStringLiteral("输入姓名");
    platform::limitCharacters(sle_1, 16);
    uo_6 = core::uo_picbutton::make(this, QStringLiteral("uo_6"), QStringLiteral("查找(&F)"),
                                    QStringLiteral("查找符合条件的监考员"), QStringLiteral("Find!"));
    // There is nothing to read again until a site has been shown; chooseSite() enables the button.
    cb_4->setEnabled(false);
    cb_2->setToolTip(QStringLiteral("保存监考员安排表"));

    // Lists in the top row; the free list, the button column and the groups
    // below; the two status lines under the lists.
    windowLayout()->removeWidget(dw_1);
    removeButtonRow();
    auto *top = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{st_6, ddlb_1, st_1, ddlb_2, st_4, ddlb_3})
        top->addWidget(w);
    auto *column = new QVBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{uo_1, uo_2, uo_3, st_5, sle_1, uo_6, uo_5, uo_4, cb_4, cb_2})
        column->addWidget(w);
    column->addStretch(1);
    column->addWidget(cb_6);
    auto *middle = new QHBoxLayout;
    // The arrangement table's three positions take the larger share; the
    // pool's four columns need less.
    middle->addWidget(dw_1, 4);
    middle->addLayout(column);
    middle->addWidget(dw_2, 8);
    auto *foot = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{st_3, st_xh, st_xmxb})
        foot->addWidget(w);
    foot->addStretch(1);
    foot->addWidget(st_2);
    foot->addStretch(1);
    // The chosen group and position stand on the blanks of st_2:
    // "位置：第 [st_zb] 组，监考员 [st_jyb]".
    {
        const QFontMetrics label(st_2->font());
        const QFontMetrics value(st_zb->font());
        const QString text = st_2->text();
        // The widths are measured in st_2's font because its text makes the gaps. 第 is the
        // character at index 3, so left(4) is the text up to and including it, and st_zb starts
        // right behind; groupEnd is where 组 begins, so st_zb fills exactly the space between. If
        // the wording of st_2 changes, these three characters must remain in it.
        const int group = label.horizontalAdvance(text.left(text.indexOf(u'第') + 1));
        const int groupEnd = label.horizontalAdvance(text.left(text.indexOf(u'组')));
        const int position = label.horizontalAdvance(text.left(text.lastIndexOf(u'员') + 1));
        // The value labels are bold and may be taller than the text they stand on, so the larger
        // height is used for all three.
        const int height = std::max(label.height(), value.height());
        st_2->setFixedHeight(height);
        st_2->setMinimumWidth(position + 3 * value.horizontalAdvance(u'丙'));
        // As a child of st_2, the label is placed from st_2's corner and moves with it when the
        // layout changes.
        st_zb->setParent(st_2);
        st_zb->setGeometry(group, 0, groupEnd - group, height);
        st_zb->setAlignment(Qt::AlignCenter);
        st_jyb->setParent(st_2);
        st_jyb->setGeometry(position + label.horizontalAdvance(u' '), 0, 2 * value.horizontalAdvance(u'丙'), height);
    }
    windowLayout()->addLayout(top);
    windowLayout()->addLayout(middle, 1);
    windowLayout()->addLayout(foot);
    // These three buttons get no place in the new layout. The window stays their parent, so they
    // are destroyed with it, and open() hides them.
    for (QWidget *b : {cb_1, cb_3, cb_5})
        b->setParent(this);

    // activated comes only from a choice by the user, not from setCurrentIndex(). Code that sets
    // an entry itself must therefore call chooseSite() as well, as findByName() and cb_4_clicked()
    // do.
    connect(ddlb_1, &QComboBox::activated, this, &w_sgdp_jk::chooseExam);
    connect(ddlb_2, &QComboBox::activated, this, [this](int) { chooseSite(); });
    connect(ddlb_3, &QComboBox::activated, this, [this](int) { chooseCheck(); });
    connect(dw_2, &dw::BandView::clicked, this, &w_sgdp_jk::gridClicked);
    connect(dw_2, &dw::BandView::doubleClicked, this, &w_sgdp_jk::gridDoubleClicked);
    connect(dw_1, &dw::GridView::doubleClicked, this, &w_sgdp_jk::poolDoubleClicked);
    connect(uo_1, &core::uo_picbutton::clicked, this, &w_sgdp_jk::placeChosen);
    connect(uo_2, &core::uo_picbutton::clicked, this, &w_sgdp_jk::removeChosen);
    connect(uo_3, &core::uo_picbutton::clicked, this, &w_sgdp_jk::clearSite);
    connect(uo_4, &core::uo_picbutton::clicked, this, &w_sgdp_jk::printGroups);
    connect(uo_5, &core::uo_picbutton::clicked, this, &w_sgdp_jk::exportGroups);
    connect(uo_6, &core::uo_picbutton::clicked, this, &w_sgdp_jk::findByName);
    // Every position is reached by keyboard too: the arrow keys move between
    // the groups and the cells, Space on a member cell acts as a click on it,
    // Delete as a double-click.
    dw_2->installEventFilter(this);
}

bool w_sgdp_jk::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == dw_2 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Delete) {
            const int row = m_groups->currentRow();
            const QString object = dw_2->currentObject();
            // A key is taken only on a member cell of a row; on other cells it goes on to the base
            // class and keeps its usual effect.
            if (row > 0 && positionOfColumn(object) > 0) {
                if (key == Qt::Key_Space)
                    gridClicked(row, object);
                else
                    gridDoubleClicked(row, object);
                // Returning true ends the handling here, so dw_2 does not act on the same key a
                // second time.
                return true;
            }
        }
    }
    return w_base::eventFilter(watched, event);
}

w_sgdp_jk::~w_sgdp_jk()
{
    // dw_2 is a child widget and is deleted by the QWidget destructor, after this class's members
    // and m_groups with them. Without this line it would hold a pointer to a destroyed grid in the
    // meantime.
    dw_2->setGrid(nullptr);
}

void w_sgdp_jk::open()
{
    for (QWidget *b : {cb_1, cb_3, cb_5})
        b->setVisible(false);
    ExamQuery query;
    query.readyForAllocation = true;
    // An administrator gets the exams of all departments; for other users the query is narrowed to
    // their own.
    if (!app().isAdministrator())
        query.department = app().cz_bh;
    const auto exams = loadExamEntries(grid()->sqlca(), query);
    ddlb_1->clear();
    if (!exams) {
        core::refuseAndClose(this, {});
        return;
    }
    for (const ExamEntry &e : *exams)
        ddlb_1->addItem(e.text, e.ksId);
    // A combo box selects its first entry when it is filled. Setting -1 leaves the choice open, so
    // no exam seems chosen before chooseExam() has loaded it.
    ddlb_1->setCurrentIndex(-1);
    dw_1->setReadOnly(true);
    dw_2->setReadOnly(true);
    grid()->setReadOnly(true);
    m_groups->setReadOnly(true);
    // Entry 0 is "1-全部", so the first site chosen shows all its groups.
    ddlb_3->setCurrentIndex(0);
}

// ---------------------------------------------------------------- exam and site

void w_sgdp_jk::chooseExam(int index)
{
    // Changes not yet saved go only when the user agrees.
    if (x_g() == 1 && !platform::askYesNo(app().sys_ts, Reread, 1, this)) {
        // The list already shows the new entry when this slot runs, so a refusal has to put back
        // the exam that is still loaded.
        ddlb_1->setCurrentIndex(m_examIndex);
        return;
    }
    m_examIndex = index;
    const int ksId = examIdOf(ddlb_1->currentText());
    ddlb_2->clear();
    const auto sites = m_arr->loadSites(ksId);
    if (!sites) {
        core::refuseAndClose(this, {});
        return;
    }
    // The entries carry no separate data: the site code is later read from the beginning of the
    // text.
    for (const SiteEntry &s : *sites)
        ddlb_2->addItem(s.text);
    ddlb_2->setCurrentIndex(-1);
    m_arr->load(ksId);
    // Both grids now hold what was just read, so nothing is left to save.
    set_x_g(0);
}

void w_sgdp_jk::chooseSite()
{
    // The entry begins with the site code, which is taken to be nine characters long.
    const QString site = ddlb_2->currentText().left(9);
    const QString kind = ddlb_3->currentText().left(1);
    // The check kind is the digit in front of the entry: "6-来自同一单位的组" gives 6. Without an entry,
    // kind 1 shows all groups.
    if (!m_arr->showSite(site, kind.isEmpty() ? 1 : kind.toInt())) {
        core::refuseAndClose(this, {});
        return;
    }
    // Must follow showSite(), which finds out whether the site has two positions or three.
    showLayout();
    // The group chosen before may not exist or be shown any more. The chosen person is kept and
    // can be placed at the new site.
    st_zb->clear();
    st_jyb->clear();
    cb_4->setEnabled(true);
}

void w_sgdp_jk::chooseCheck()
{
    // A check is applied by showing the same site again, since chooseSite() reads the kind from
    // ddlb_3. Groups filled meanwhile are judged afresh.
    chooseSite();
    st_zb->clear();
    st_jyb->clear();
}

void w_sgdp_jk::showLayout()
{
    showThirdPosition(*dw_2, !m_arr->twoPositions());
}

// ---------------------------------------------------------------- choosing

void w_sgdp_jk::choosePerson(int row)
{
    st_xh->setText(QString::number(grid()->itemInteger(row, u"xh")));
    // Any code other than Male is shown as 女.
    const QString word = grid()->itemText(row, u"xbdm") == core::gender::Male ? QStringLiteral(" 男") : QStringLiteral(" 女");
    st_xmxb->setText(grid()->itemText(row, u"xm") + word);
}

void w_sgdp_jk::dw_1_clicked(int row, const QString &)
{
    if (row > 0)
        choosePerson(row);
}

void w_sgdp_jk::poolDoubleClicked(int row, const QString &)
{
    if (row <= 0)
        return;
    // Choosing comes first because placeChosen() takes the person from st_xh. The group and
    // position must have been clicked before; otherwise it shows a message and places nobody.
    choosePerson(row);
    placeChosen();
}

void w_sgdp_jk::gridClicked(int row, const QString &object)
{
    const int position = positionOfColumn(object);
    if (row <= 0 || position == 0)
        return;
    // The position is noted before the tests below, so a click on an occupied cell or with nobody
    // chosen still selects it for the buttons.
    st_zb->setText(QString::number(m_groups->itemInteger(row, u"fz")));
    st_jyb->setText(positionLabel(position));
    // A click never replaces a holder. That goes through placeChosen(), which asks first.
    if (m_arr->holder(row, position) > 0)
        return;
    const int xh = wholeNumber(st_xh->text());
    if (xh <= 0)
        return;
    if (m_arr->place(xh, int(m_groups->itemInteger(row, u"fz")), position)) {
        markChanged(true);
        // The person must be cleared: he is no longer free, and the next click on a vacant cell
        // would place him a second time.
        for (QLabel *l : {st_xh, st_xmxb, st_zb, st_jyb})
            l->clear();
    }
}

void w_sgdp_jk::gridDoubleClicked(int row, const QString &object)
{
    const int position = positionOfColumn(object);
    if (row <= 0 || position == 0)
        return;
    // removeChosen() works from the labels, so they are set to the double-clicked cell first.
    st_zb->setText(QString::number(m_groups->itemInteger(row, u"fz")));
    st_jyb->setText(positionLabel(position));
    removeChosen();
}

void w_sgdp_jk::markChanged(bool lockExam)
{
    set_x_g(1);
    // The exam list stays locked until saving or reading again enables it. clearSite() leaves it
    // open; chooseExam() still asks before unsaved changes are dropped.
    if (lockExam)
        ddlb_1->setEnabled(false);
}

// ---------------------------------------------------------------- place and remove

void w_sgdp_jk::placeChosen()
{
    // The person is checked first, then the position, and each message sets the focus on the grid
    // where the choice is missing.
    const int xh = wholeNumber(st_xh->text());
    if (xh < 1) {
        platform::messageBox(Error, NoPerson, platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
        dw_1->setFocus();
        return;
    }
    const int fz = wholeNumber(st_zb->text());
    const int position = positionOf(st_jyb->text());
    if (fz < 1 || position == 0) {
        platform::messageBox(Error, NoPlace, platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
        dw_2->setFocus();
        return;
    }
    const int row = m_arr->groupRow(fz);
    // holder() needs a valid row, so a group that is not shown ends here without a message.
    if (row <= 0)
        return;
    const qint64 old = m_arr->holder(row, position);
    // The question comes only when another person would lose the position. For a vacant one, or
    // the same person again, it is skipped; any answer but 1 leaves both grids as they were.
    if (old > 0 && old != xh &&
        platform::messageBox(QStringLiteral("提示"), Replace, platform::Icon::Question, platform::Buttons::YesNo, 1,
                             this) != 1)
        return;
    if (!m_arr->place(xh, fz, position))
        return;
    markChanged(true);
    for (QLabel *l : {st_xh, st_xmxb, st_zb, st_jyb})
        l->clear();
}

void w_sgdp_jk::removeChosen()
{
    const int fz = wholeNumber(st_zb->text());
    if (fz < 1) {
        platform::messageBox(Error, NoRemovePlace, platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
        dw_2->setFocus();
        return;
    }
    // The labels keep their texts after a removal, so the emptied position stays chosen and a
    // double-click in the free list fills it at once.
    if (m_arr->remove(fz, positionOf(st_jyb->text())))
        markChanged(true);
}

void w_sgdp_jk::clearSite()
{
    // Works on the rows shown, so a check chosen in ddlb_3 narrows what is emptied.
    m_arr->clearShown();
    markChanged(false);
}

// ---------------------------------------------------------------- find, print, export

void w_sgdp_jk::findByName()
{
    // Kept so that a search without a match among the groups can return to the site shown before.
    const QString before = ddlb_2->currentText().trimmed();
    const QString name = sle_1->text().trimmed();
    if (name.isEmpty()) {
        platform::messageBox(app().sys_ts, NoName, platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
        sle_1->setFocus();
        return;
    }
    // Selects the first entry with the given beginning and shows that site. An empty or unknown
    // beginning selects no entry.
    auto chooseEntry = [this](const QString &prefix) {
        int index = -1;
        for (int i = 0; i < ddlb_2->count() && !prefix.isEmpty(); ++i)
            if (ddlb_2->itemText(i).startsWith(prefix)) {
                index = i;
                break;
            }
        ddlb_2->setCurrentIndex(index);
        chooseSite();
    };
    // This lifts the filter of the group grid. Both ways out of the search therefore go through
    // chooseEntry(), which puts a site's filter back.
    const QString site = m_arr->siteOfName(name);
    if (!site.isEmpty()) {
        // The blank closes the code, so a code 12 would not match an entry beginning with 123.
        chooseEntry(site + QLatin1Char(' '));
        // The row is looked up again because the site's filter and sort have renumbered the rows.
        // If the present check hides the group, the result is 0 and the first row is used.
        const int row = m_arr->rowOfName(name);
        m_groups->scrollToRow(row > 0 ? row : 1);
        return;
    }
    // The free list is searched only after the groups, and only its shown rows count.
    const int poolRow = m_arr->poolRowOfName(name);
    if (poolRow > 0)
        grid()->scrollToRow(poolRow);
    else
        platform::messageBox(app().sys_ts, NotFound, platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
    chooseEntry(before);
}

void w_sgdp_jk::printGroups()
{
    rpt::PrintOptions options;
    options.parent = this;
    // Takes the bands from dw_2 itself, so the report starts from the layout the screen uses.
    rpt::print(groupsReport(*m_groups, dw_2->bands(), QStringLiteral("监考员安排表")), options);
}

void w_sgdp_jk::exportGroups()
{
    m_groups->saveAs(this);
}

// ---------------------------------------------------------------- save and refresh

core::WriteOutcome w_sgdp_jk::writeChanges()
{
    // This stores more than the pool's own changes: save() also frees the persons taken out of
    // positions who have no pool row.
    return m_arr->save();
}

void w_sgdp_jk::cb_2_clicked()
{
    // With nothing left to save, the freed outsiders must be forgotten. Kept on, they would be
    // compared again at the next save, found no longer at their recorded positions, and that save
    // would be refused. While changes are still waiting, the list is kept for another attempt.
    if (x_g() == 0)
        m_arr->forgetOutsiders();
    ddlb_1->setEnabled(true);
    ddlb_2->setEnabled(true);
}

void w_sgdp_jk::cb_4_clicked(int)
{
    // With changes still waiting, nothing is read again and the lists stay as they are.
    if (x_g() != 0)
        return;
    const int ksId = m_arr->examId();
    // load() holds all groups back again, so the site entry is remembered and chooseSite() is run
    // after it to show the same site.
    const int site = ddlb_2->currentIndex();
    m_arr->load(ksId);
    ddlb_1->setEnabled(true);
    ddlb_2->setEnabled(true);
    ddlb_2->setCurrentIndex(site);
    chooseSite();
    // The chosen person may no longer be in the pool just read, so the whole choice is dropped.
    for (QLabel *l : {st_xh, st_xmxb, st_zb, st_jyb})
        l->clear();
}

} // namespace staffing
