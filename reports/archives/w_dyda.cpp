/*
 * Fills the base window's grid with the staff of the operator's scope and prints one archive
 * report for each ticked row. open() settles the scope, the unit list and the rows; the unit box,
 * the sort dialog and the find dialog then work on that same grid through its filter and sort.
 * print() reads the ticks from the rows the grid currently counts, so what was narrowed last
 * decides who can be printed. The right to print is checked again for each person just before the
 * archive is loaded.
 */
#include "reports/archives/w_dyda.h"

#include "reports/archives/Archives.h"
#include "reports/badges/Badges.h"
#include "reports/common/Lists.h"

#include "core/base/Sheet.h"
#include "core/base/w_cz.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "core/dialogs/w_px.h"
#include "platform/MessageService.h"
#include "platform/Progress.h"
#include "platform/report/Printing.h"
#include "platform/report/Report.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace reports {

namespace {

const QString BatchTitle = QStringLiteral("批量打印履职档案");
const QString FindNotApplied =
    QStringLiteral("查找条件中有本列表没有的项目（如开户行），无法按此条件查找，列表保持原样。");
const QString SortNotApplied = QStringLiteral("排序条件中有本列表没有的项目，无法按此排序，列表保持原样。");

QString printQuestion(int count)
{
    return QStringLiteral("将逐一打印选中的%1人的履职档案，是否继续？").arg(count);
}

} // namespace

w_dyda::w_dyda(QWidget *parent) : w_base(parent), m_photoFolder(photoFolder())
{
    setWindowTitle(BatchTitle);
    core::opensAtAreaSize(this); // its list wants the room the screen has
    setDataObject(d_dyda());
    dw_1->setTitle(QStringLiteral("工作人员一览表"));
    dw_1->setTitleVisible(true);

    st_1 = core::makeLabel(this, QStringLiteral("st_1"), QStringLiteral("工作单位："), QStringLiteral("宋体"), 12);
    ddlb_2 = core::uo_ddlb::make(this, QStringLiteral("ddlb_2"), QStringLiteral("选择工作单位"), 40);
    uo_1 = core::uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("排序(&S)"),
                                    QStringLiteral("按指定规则排序"), QStringLiteral("Sort!"));
    uo_2 = core::uo_picbutton::make(this, QStringLiteral("uo_2"), QStringLiteral("查找(&F)"),
                                    QStringLiteral("查找符合指定条件的人员"), QStringLiteral("Find!"));
    uo_all = core::uo_picbutton::make(this, QStringLiteral("uo_all"), QStringLiteral("全选(&Q) "),
                                      QStringLiteral("勾选上面列表框中的所有人员"), QStringLiteral("ArrangeTables!"));
    uo_clean = core::uo_picbutton::make(this, QStringLiteral("uo_clean"), QStringLiteral("清除(&C)"),
                                        QStringLiteral("上面列表框中的所有人员均不勾选"), QStringLiteral("Clear!"));
    uo_da = core::uo_picbutton::make(this, QStringLiteral("uo_da"), QStringLiteral("打印(&P)"),
                                     QStringLiteral("打印选中工作人员的履职档案表"), QStringLiteral("tx\\print.jpg"));

    auto *top = new QHBoxLayout;
    top->addWidget(st_1);
    top->addWidget(ddlb_2, 1);
    top->addStretch(1);
    top->addWidget(uo_2);
    top->addWidget(uo_1);
    windowLayout()->insertLayout(0, top);
    // The base window's buttons leave the row but are not deleted, so the base's pointers to them
    // stay valid. removeWidget() only takes a widget out of the layout, which is why each one is
    // hidden as well.
    for (QWidget *b : {cb_1, cb_2, cb_3, cb_4, cb_5}) {
        buttonRow()->removeWidget(b);
        b->setVisible(false);
    }
    buttonRow()->insertWidget(0, uo_all);
    buttonRow()->insertWidget(1, uo_clean);
    // The position is looked up after the two inserts above, so the print button lands directly
    // before cb_6.
    buttonRow()->insertWidget(buttonRow()->indexOf(cb_6), uo_da);

    // setTabOrder() links two widgets at a time, so the chain is built from neighbouring pairs in
    // this order.
    QWidget *order[] = {dw_1, uo_all, uo_clean, uo_da, cb_6, ddlb_2, uo_2, uo_1};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // activated comes only from a choice by the user, so filling the box and setting its index in
    // open() does not run narrowToUnit().
    connect(ddlb_2, &QComboBox::activated, this, &w_dyda::narrowToUnit);
    connect(uo_1, &core::uo_picbutton::clicked, this, &w_dyda::sortByDialog);
    connect(uo_2, &core::uo_picbutton::clicked, this, &w_dyda::find);
    connect(uo_all, &core::uo_picbutton::clicked, this, [this] { tickShown(1); });
    connect(uo_clean, &core::uo_picbutton::clicked, this, [this] { tickShown(0); });
    connect(uo_da, &core::uo_picbutton::clicked, this, &w_dyda::print);
}

// The close waits for the event loop, so open() has returned before the window goes away. With
// this as the context object, the call is dropped if the window is destroyed first.
void w_dyda::failAndClose()
{
    grid()->sqlca().showError(this);
    QTimer::singleShot(0, this, [this] { core::closeWindow(this); });
}

// Scope comes first because the unit list, the staff statement and later print() all depend on it.
// An authority gets the entry for all units and then each unit; others get their own unit as the
// single entry. If either lookup fails, the window closes without retrieving staff.
void w_dyda::open()
{
    m_scope = reportScope(core::app());
    ddlb_2->clear();
    db::Sqlca &sqlca = grid()->sqlca();
    if (m_scope.isAuthority()) {
        const auto units = loadAllUnits(sqlca);
        if (!units)
            return failAndClose();
        ddlb_2->addItem(AllEntry);
        ddlb_2->addItems(*units);
    } else {
        const auto own = loadUnitEntry(sqlca, m_scope.code);
        if (!own)
            return failAndClose();
        ddlb_2->addItem(*own);
    }
    ddlb_2->setCurrentIndex(0);
    const Statement s = batchListStatement(m_scope);
    grid()->setSelect(s.sql, s.params);
    grid()->retrieve();
}

int w_dyda::dw_1_itemchanged(int, const QString &, const QString &)
{
    // A tick only chooses whom to print: no unsaved change.
    set_x_g(0);
    return 0;
}

// Filters by the chosen entry and puts the rows back in ascending xh order, so an order chosen in
// the sort dialog does not outlast a change of unit.
void w_dyda::narrowToUnit()
{
    dw::Grid &g = *grid();
    g.setFilter(unitFilter(ddlb_2->currentText()));
    g.filter();
    g.setSort(QStringLiteral("xh a"));
    g.sort();
}

void w_dyda::sortByDialog()
{
    // An empty result means no criteria were given and the present order stays.
    const auto criteria = core::dialogs::w_px::ask(QStringLiteral("d_gzry_px"), this);
    if (!criteria)
        return;
    if (grid()->setSort(*criteria) != 1) {
        platform::messageBox(core::app().sys_ts, SortNotApplied, platform::Icon::Exclamation, platform::Buttons::Ok, 1,
                             this);
        return;
    }
    grid()->sort();
}

void w_dyda::find()
{
    core::w_cz::openModal(this);
    // The dialog answers through the application object: sx_cg is 1 when there is a condition to
    // apply, and sx_tj holds that condition.
    if (core::app().sx_cg != 1)
        return;
    // A condition the list cannot evaluate changes nothing and says so: the
    // next print must never run over rows the operator did not mean.
    if (grid()->setFilter(core::app().sx_tj) != 1) {
        platform::messageBox(core::app().sys_ts, FindNotApplied, platform::Icon::Exclamation, platform::Buttons::Ok, 1,
                             this);
        return;
    }
    grid()->filter();
}

// Rows count from 1 to rowCount(), so rows the filter has taken out keep their value.
void w_dyda::tickShown(int value)
{
    dw::Grid &g = *grid();
    for (int r = 1; r <= g.rowCount(); ++r)
        g.setItem(r, u"d_y", dw::Value::integer(value));
}

void w_dyda::print()
{
    dw::Grid &g = *grid();
    // Commits an edit still open in a cell, so a tick made just before the click is counted.
    g.acceptText();
    set_x_g(0);
    // The numbers are gathered before the question is asked, and the run works from this list
    // instead of from grid rows.
    QList<qint64> people;
    for (int r = 1; r <= g.rowCount(); ++r)
        if (g.item(r, u"d_y").toInteger() == 1)
            people << g.itemInteger(r, u"xh");
    if (people.isEmpty())
        return;
    const QString title = core::app().sys_ts;
    if (platform::messageBox(title, printQuestion(int(people.size())), platform::Icon::Question,
                             platform::Buttons::YesNo, 2, this)
        != 1)
        return;

    db::Sqlca &sqlca = g.sqlca();
    // Cleared only once the run is confirmed; a declined question or an empty choice leaves the
    // previous run's list in place.
    m_printed.clear();
    platform::Progress progress(BatchTitle, QStringLiteral("正在打印履职档案……"), this);
    for (int i = 0; i < people.size(); ++i) {
        // Percent of the people already done: with 8 people the fourth shows 3 * 100 / 8 = 37. The
        // product is made in 64 bits so that it cannot overflow an int.
        if (!progress.step(int(qint64(i) * 100 / people.size())))
            break;
        const qint64 xh = people[i];
        const auto allowed = mayPrintArchive(sqlca, m_scope, xh);
        std::optional<PersonArchive> archive;
        if (allowed && *allowed)
            archive = loadPersonArchive(sqlca, xh, m_photoFolder);
        // An empty allowed means the check itself failed. An empty archive counts as an error only
        // when printing was allowed, since otherwise it was never loaded. Either error ends the
        // whole run, while a plain refusal skips one person.
        if (!allowed || (*allowed && !archive)) {
            progress.finish();
            sqlca.showError(this);
            return;
        }
        if (!*allowed)
            continue; // not the operator's to print
        fetchArchivePhoto(sqlca, m_photoFolder, xh);
        rpt::Report report(d_gzryda(*archive), archiveRows(xh));
        report.setTitle(BatchTitle + u'-' + QString::number(xh));
        // A job that fails or is cancelled ends only this person's print.
        rpt::print(report);
        m_printed << xh;
    }
    progress.finish();
}

} // namespace reports
