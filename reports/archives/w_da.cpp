/*
 * Runs a window with two tab pages over archived duties, one starting from an exam and one from a
 * staff member, and prints one person's archive. Each visible list is a grid held by the window
 * and shown through a view. Choosing an exam or a person sends a new query, while the other lists
 * only set filters on rows already fetched. open() has to run first, since it sets the scope that
 * the later queries and the print check use. On the person page the chosen number is kept in
 * m_person, and the filters and the print button stay disabled until a person's lists have loaded.
 */
#include "reports/archives/w_da.h"

#include "reports/archives/Archives.h"
#include "reports/badges/Badges.h"
#include "reports/common/Lists.h"

#include "core/base/Sheet.h"
#include "core/base/w_base_logic.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"
#include "platform/grid/GridExport.h"
#include "platform/report/Printing.h"
#include "platform/report/Report.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace reports {

namespace {

// The caption of the duties view while nobody is chosen; choosePerson appends the person to it.
const QString DutiesTitle = QStringLiteral("考试工作人员履职档案");

// The grid must exist already, because its definition supplies the title. The view only borrows
// it: the window's unique_ptr members own the grids, which is why the destructor detaches them.
dw::GridView *view(QWidget *parent, const QString &name, dw::Grid *grid)
{
    auto *v = new dw::GridView(parent);
    v->setObjectName(name);
    v->setGrid(grid);
    v->setTitle(grid->def().title);
    v->setTitleVisible(true);
    return v;
}

// A click on a header text sorts by its column, turning the order round on
// the next click; true when the click was one.
bool sortOnHeader(dw::Grid &grid, const QString &object)
{
    const QString criteria = core::toggledSort(object, grid.sortText());
    if (criteria.isNull())
        return false;
    grid.setSort(criteria);
    grid.sort();
    return true;
}

// Sets and applies a filter and keeps the order the user chose.
void filterKeepingOrder(dw::Grid &grid, const QString &filter)
{
    // The sort text is read before the filter is touched and put back after it, so the rows left
    // by the filter are sorted again by the column the user last clicked.
    const QString sort = grid.sortText();
    grid.setFilter(filter);
    grid.filter();
    grid.setSort(sort);
    grid.sort();
}

} // namespace

w_da::w_da(QWidget *parent) : w_base(parent), m_photoFolder(photoFolder())
{
    setWindowTitle(QStringLiteral("查看履职档案"));
    core::opensAtAreaSize(this); // its list wants the room the screen has
    // The grid reached through grid() gets the staff definition too, but its view dw_1 is hidden;
    // the list the user sees is m_staff. This window takes the database connection from grid(),
    // and its own three grids share it.
    setDataObject(d_da_gzry());
    dw_1->setVisible(false); // the print goes out as a report of its own
    db::Sqlca &sqlca = grid()->sqlca();
    m_exam = std::make_unique<dw::Grid>(d_da_ksjh());
    m_staff = std::make_unique<dw::Grid>(d_da_gzry());
    m_duties = std::make_unique<dw::Grid>(d_da_ksry());
    for (dw::Grid *g : {m_exam.get(), m_staff.get(), m_duties.get()})
        g->setTransObject(&sqlca);

    tab_1 = new QTabWidget(this);
    tab_1->setObjectName(QStringLiteral("tab_1"));
    QFont tabFont(QStringLiteral("Tahoma"), 12);
    tab_1->setFont(tabFont);
    ksjh = new QWidget;
    ksjh->setObjectName(QStringLiteral("ksjh"));
    ksry = new QWidget;
    ksry->setObjectName(QStringLiteral("ksry"));
    tab_1->addTab(ksjh, QStringLiteral("按考试项目查看"));
    tab_1->addTab(ksry, QStringLiteral("按工作人员查看"));

    const QString font = QStringLiteral("宋体");
    // ---- by exam
    st_2 = core::makeLabel(ksjh, QStringLiteral("st_2"), QStringLiteral("考试名称："), font, 12);
    ddlb_1 = core::uo_ddlb::make(ksjh, QStringLiteral("ddlb_1"), QStringLiteral("选择已经归档的考试项目"), 20);
    st_3 = core::makeLabel(ksjh, QStringLiteral("st_3"), QStringLiteral("工作岗位："), font, 12);
    ddlb_3 = core::uo_ddlb::make(ksjh, QStringLiteral("ddlb_3"), QStringLiteral("选择工作岗位"), 10);
    st_5 = core::makeLabel(ksjh, QStringLiteral("st_5"), QStringLiteral("工作单位："), font, 12);
    ddlb_5 = core::uo_ddlb::make(ksjh, QStringLiteral("ddlb_5"), QStringLiteral("选择工作单位"), 18);
    ddlb_3->setEnabled(false);
    ddlb_5->setEnabled(false);
    dw_2 = view(ksjh, QStringLiteral("dw_2"), m_exam.get());
    pb_output = core::uo_picbutton::make(ksjh, QStringLiteral("pb_output"), QStringLiteral("导出(&O)"),
                                         QStringLiteral("导出工作人员履职档案"), QStringLiteral("StepOut!"));
    {
        auto *top = new QHBoxLayout;
        for (QWidget *w : std::initializer_list<QWidget *>{st_2, ddlb_1, st_3, ddlb_3, st_5, ddlb_5})
            top->addWidget(w);
        // Stretch goes by position in the row: 0 is st_2, 1 is ddlb_1, 4 is st_5 and 5 is ddlb_5,
        // so the exam and unit lists take the spare width. Adding a widget to the row shifts these
        // numbers.
        top->setStretch(1, 2);
        top->setStretch(5, 2);
        auto *bottom = new QHBoxLayout;
        bottom->addWidget(pb_output);
        bottom->addStretch(1);
        auto *page = new QVBoxLayout(ksjh);
        page->addLayout(top);
        page->addWidget(dw_2, 1);
        page->addLayout(bottom);
    }

    // ---- by person
    st_1 = core::makeLabel(ksry, QStringLiteral("st_1"), QStringLiteral("工作单位："), font, 12);
    ddlb_4 = core::uo_ddlb::make(ksry, QStringLiteral("ddlb_4"), QStringLiteral("选择工作单位"), 16);
    st_7 = core::makeLabel(ksry, QStringLiteral("st_7"), QStringLiteral("考试名称："), font, 12);
    ddlb_7 = core::uo_ddlb::make(ksry, QStringLiteral("ddlb_7"), QStringLiteral("选择已经归档的考试项目"), 18);
    st_8 = core::makeLabel(ksry, QStringLiteral("st_8"), QStringLiteral("工作岗位："), font, 12);
    ddlb_8 = core::uo_ddlb::make(ksry, QStringLiteral("ddlb_8"), QStringLiteral("选择工作岗位"), 10);
    ddlb_7->setEnabled(false);
    ddlb_8->setEnabled(false);
    dw_3 = view(ksry, QStringLiteral("dw_3"), m_staff.get());
    dw_4 = view(ksry, QStringLiteral("dw_4"), m_duties.get());
    uo_da = core::uo_picbutton::make(ksry, QStringLiteral("uo_da"), QStringLiteral("打印(&P)"),
                                     QStringLiteral("打印考试工作人员履职档案表"), QStringLiteral("tx\\print.jpg"));
    uo_da->setEnabled(false);
    {
        auto *grid = new QGridLayout(ksry);
        auto *left = new QHBoxLayout;
        left->addWidget(st_1);
        left->addWidget(ddlb_4, 1);
        auto *right = new QHBoxLayout;
        for (QWidget *w : std::initializer_list<QWidget *>{st_7, ddlb_7, st_8, ddlb_8})
            right->addWidget(w);
        right->setStretch(1, 2);
        auto *bottom = new QHBoxLayout;
        bottom->addStretch(1);
        bottom->addWidget(uo_da);
        grid->addLayout(left, 0, 0);
        grid->addLayout(right, 0, 1);
        grid->addWidget(dw_3, 1, 0);
        grid->addWidget(dw_4, 1, 1);
        grid->addLayout(bottom, 2, 1);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 2);
        grid->setRowStretch(1, 1);
    }

    windowLayout()->insertWidget(0, tab_1, 1);
    // These buttons leave the row and are hidden; cb_6 stays and closes the tab order below.
    for (QWidget *b : {cb_1, cb_2, cb_3, cb_4, cb_5}) {
        buttonRow()->removeWidget(b);
        b->setVisible(false);
    }

    QWidget *order[] = {tab_1, ddlb_1, ddlb_3, ddlb_5, dw_2, pb_output, ddlb_4, ddlb_7, ddlb_8, dw_3, dw_4, uo_da, cb_6};
    // Links each widget to the one before it, so the 13 entries make 12 links. The order of the
    // array alone decides the tab order: ddlb_7 and ddlb_8 come before the staff list dw_3.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // QComboBox sends activated only when the user picks an entry, not on clear() or
    // setCurrentIndex(). The handlers can therefore refill lists without setting each other off,
    // and must call the filter step themselves where it is needed.
    connect(ddlb_1, &QComboBox::activated, this, &w_da::chooseExam);
    connect(ddlb_3, &QComboBox::activated, this, &w_da::narrowExam);
    connect(ddlb_5, &QComboBox::activated, this, &w_da::narrowExam);
    connect(dw_2, &dw::GridView::clicked, this, [this](int, const QString &object) { sortOnHeader(*m_exam, object); });
    connect(pb_output, &core::uo_picbutton::clicked, this, [this] { dw::saveGridAs(*m_exam, this); });
    connect(ddlb_4, &QComboBox::activated, this, &w_da::narrowStaff);
    connect(ddlb_7, &QComboBox::activated, this, &w_da::narrowDuties);
    connect(ddlb_8, &QComboBox::activated, this, &w_da::narrowDuties);
    connect(dw_3, &dw::GridView::clicked, this, &w_da::staffClicked);
    connect(dw_4, &dw::GridView::clicked, this, [this](int, const QString &object) { sortOnHeader(*m_duties, object); });
    connect(uo_da, &core::uo_picbutton::clicked, this, &w_da::print);
}

// The grids are members and go before the base class deletes the child views. Detaching them here
// keeps a view from holding a pointer to a destroyed grid.
w_da::~w_da()
{
    for (dw::GridView *v : {dw_2, dw_3, dw_4})
        v->setGrid(nullptr);
}

// The close waits for the event loop, so the method that failed can return before the window goes.
// With this as the timer's context, nothing is called if the window is destroyed first.
void w_da::failAndClose()
{
    grid()->sqlca().showError(this);
    QTimer::singleShot(0, this, [this] { core::closeWindow(this); });
}

// Each failed read ends the method at once, leaving the later lists unfilled and the staff not
// retrieved, since the window is about to close.
void w_da::open()
{
    m_scope = reportScope(core::app());
    for (QComboBox *list : {ddlb_1, ddlb_3, ddlb_5, ddlb_4, ddlb_7})
        list->clear();
    db::Sqlca &sqlca = grid()->sqlca();
    const auto posts = loadAllPosts(sqlca);
    if (!posts)
        return failAndClose();
    // No separate all entry is added here: the posts include code 00, which examPageFilter takes
    // as all.
    ddlb_3->addItems(*posts);
    ddlb_7->addItem(AllEntry);
    const auto exams = loadArchivedExams(sqlca, m_scope);
    if (!exams)
        return failAndClose();
    ddlb_1->addItems(*exams);
    if (m_scope.isAuthority()) {
        const auto units = loadAllUnits(sqlca);
        if (!units)
            return failAndClose();
        ddlb_4->addItem(AllEntry);
        ddlb_4->addItems(*units);
    } else {
        // Unit users get their own unit as the single entry, with no all entry beside it.
        const auto own = loadUnitEntry(sqlca, m_scope.code);
        if (!own)
            return failAndClose();
        ddlb_4->addItem(*own);
    }
    ddlb_4->setCurrentIndex(0);
    ddlb_5->addItem(AllEntry);
    ddlb_3->setCurrentIndex(0);
    ddlb_5->setCurrentIndex(0);
    ddlb_7->setCurrentIndex(0);
    // Filling an empty combo box selects its first entry, so the selection is taken back: no exam
    // counts as chosen until the user picks one, and chooseExam then enables the two filters.
    ddlb_1->setCurrentIndex(-1);

    const Statement s = staffListStatement(m_scope);
    m_staff->setSelect(s.sql, s.params);
    m_staff->retrieve();
    for (dw::Grid *g : {m_exam.get(), m_staff.get(), m_duties.get()})
        g->setReadOnly(true);
    for (dw::GridView *v : {dw_2, dw_3, dw_4})
        v->setReadOnly(true);
}

// ---------------------------------------------------------------- by exam

void w_da::chooseExam()
{
    ddlb_3->setEnabled(true);
    ddlb_5->setEnabled(true);
    ddlb_5->clear();
    const int ksId = examIdOf(ddlb_1->currentText());
    const Statement s = examDutiesStatement(ksId, m_scope);
    m_exam->setSelect(s.sql, s.params);
    m_exam->retrieve();
    db::Sqlca &sqlca = grid()->sqlca();
    if (m_scope.isAuthority()) {
        const auto units = loadStaffUnitEntries(sqlca, ksId);
        if (!units)
            return failAndClose();
        ddlb_5->addItem(AllEntry);
        ddlb_5->addItems(*units);
    } else {
        const auto own = loadUnitEntry(sqlca, m_scope.code);
        if (!own)
            return failAndClose();
        ddlb_5->addItem(*own);
    }
    ddlb_5->setCurrentIndex(0);
    // The new exam's rows follow the lists as they now read (the unit list
    // is back at its first entry) and keep the order last chosen.
    narrowExam();
}

void w_da::narrowExam()
{
    filterKeepingOrder(*m_exam, examPageFilter(ddlb_3->currentText(), ddlb_5->currentText()));
}

// ---------------------------------------------------------------- by person

void w_da::staffClicked(int row, const QString &object)
{
    if (sortOnHeader(*m_staff, object))
        return;
    if (row > 0)
        choosePerson(row);
    else
        endChoice();
}

void w_da::choosePerson(int row)
{
    const qint64 xh = m_staff->itemInteger(row, u"xh");
    const QString name = m_staff->itemText(row, u"xm").trimmed();
    // The number is kept rather than the row, because sorting or filtering the staff list can move
    // the person to another row.
    m_person = xh;
    const Statement s = personDutiesStatement(xh);
    m_duties->setSelect(s.sql, s.params);
    // Clears what the previous choice left behind, either an exam and post filter or the 1>2 of
    // narrowStaff, which would otherwise hide the new person's rows.
    m_duties->setFilter(QString());
    m_duties->filter();
    m_duties->retrieve();
    // For number 1024 the title ends in -1024 followed directly by the name.
    dw_4->setTitle(DutiesTitle + u'-' + QString::number(xh) + name);

    db::Sqlca &sqlca = grid()->sqlca();
    ddlb_7->clear();
    ddlb_7->addItem(AllPersonExams);
    const auto exams = loadPersonExams(sqlca, xh);
    if (!exams)
        return failAndClose();
    ddlb_7->addItems(*exams);
    ddlb_8->clear();
    ddlb_8->addItem(AllPersonPosts);
    const auto posts = loadPersonPosts(sqlca, xh);
    if (!posts)
        return failAndClose();
    ddlb_8->addItems(*posts);
    ddlb_7->setCurrentIndex(0);
    ddlb_8->setCurrentIndex(0);
    // Enabled last, once both lists are filled; after a failed read this line is not reached.
    for (QWidget *w : std::initializer_list<QWidget *>{ddlb_7, ddlb_8, uo_da})
        w->setEnabled(true);
}

// m_person keeps its number here; it is the disabled uo_da that makes print() return without
// printing.
void w_da::endChoice()
{
    dw_4->setTitle(DutiesTitle);
    ddlb_7->clear();
    for (QWidget *w : std::initializer_list<QWidget *>{ddlb_7, ddlb_8, uo_da})
        w->setEnabled(false);
}

void w_da::narrowStaff()
{
    filterKeepingOrder(*m_staff, unitFilter(ddlb_4->currentText()));
    dw_4->setTitle(DutiesTitle);
    // A condition that is never true hides every duty row without a new query, since the person
    // shown may no longer be in the narrowed staff list. The next choosePerson removes it.
    m_duties->setFilter(QStringLiteral("1>2"));
    m_duties->filter();
    for (QWidget *w : std::initializer_list<QWidget *>{ddlb_7, ddlb_8, uo_da})
        w->setEnabled(false);
}

// Both lists are read each time, so the exam and post conditions apply together whichever of the
// two was changed.
void w_da::narrowDuties()
{
    m_duties->setFilter(dutyFilter(ddlb_7->currentText(), ddlb_8->currentText()));
    m_duties->filter();
}

void w_da::print()
{
    // Needs both a chosen person and an enabled button, as m_person alone outlives endChoice and
    // narrowStaff.
    if (m_person <= 0 || !uo_da->isEnabled())
        return;
    db::Sqlca &sqlca = grid()->sqlca();
    // The scope is asked again: the chosen person must still be one the
    // operator may see.
    const auto allowed = mayPrintArchive(sqlca, m_scope, m_person);
    // An empty result means the check itself failed and shows the database error; a result of
    // false means the person is outside the scope and shows the notice. Neither prints.
    if (!allowed) {
        sqlca.showError(this);
        return;
    }
    if (!*allowed) {
        platform::messageBox(core::app().sys_ts, NotOwnStaff, platform::Icon::Exclamation, platform::Buttons::Ok, 1,
                             this);
        return;
    }
    const auto archive = loadPersonArchive(sqlca, m_person, m_photoFolder);
    if (!archive) {
        sqlca.showError(this);
        return;
    }
    fetchArchivePhoto(sqlca, m_photoFolder, m_person);
    rpt::Report report(d_gzryda(*archive), archiveRows(m_person));
    report.setTitle(windowTitle());
    rpt::print(report);
}

} // namespace reports
