/*
 * Lets an entitled user audit and export the staff recommended for an exam, leaving the reading,
 * counting and saving to Audit. Opening checks the right and fills the exam and post lists;
 * picking an exam then fills the unit list and enables the buttons, after which the filters narrow
 * the rows read. An edit or a bulk mark locks the exam list until the handler of cb_2 or cb_4
 * releases it, so pending marks stay with their exam.
 */
#include "staffing/audit/w_ksry_sh.h"

#include "staffing/audit/Audit.h"
#include "staffing/common/Entries.h"
#include "staffing/common/Refusals.h"
#include "staffing/common/HeaderSort.h"
#include "staffing/common/Rights.h"
#include "staffing/common/StaffGrids.h"

#include "core/base/Sheet.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "platform/db/Sqlca.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace staffing {

using core::app;

namespace {

const QString NoAuditRight = QStringLiteral("只有考试管理机构的用户才能审核选聘人员名单！");

} // namespace

// The order of the first steps matters: setDataObject comes before Audit, which keeps a reference
// to grid() and sets its select, and Audit must exist before dw_2 and dw_3 are given its grids.
w_ksry_sh::w_ksry_sh(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("审核(导出)选聘人员名单"));
    core::opensAtAreaSize(this);
    setDataObject(d_gzry_tj());
    dw_1->setTitle(QStringLiteral("学校(单位)推荐人员一览表(不包含已经调配到考点的人员)"));
    dw_1->setToolTip(QStringLiteral("推荐人员表"));
    m_audit = std::make_unique<Audit>(*grid());

    const QString font = QStringLiteral("Arial");
    st_6 = core::makeLabel(this, QStringLiteral("st_6"), QStringLiteral("考试名称："), font, 12);
    ddlb_1 = core::uo_ddlb::make(this, QStringLiteral("ddlb_1"), QStringLiteral("选择考试项目"), 28);
    st_1 = core::makeLabel(this, QStringLiteral("st_1"), QStringLiteral("工作单位："), font, 12);
    ddlb_2 = core::uo_ddlb::make(this, QStringLiteral("ddlb_2"), QStringLiteral("选择推荐人员所属的工作单位"), 24);
    st_2 = core::makeLabel(this, QStringLiteral("st_2"), QStringLiteral("推荐岗位："), font, 12);
    ddlb_3 = core::uo_ddlb::make(this, QStringLiteral("ddlb_3"), QStringLiteral("选择推荐人员从事的岗位"), 12);
    cb_all = core::uo_picbutton::make(this, QStringLiteral("cb_all"), QStringLiteral("全部合格"),
                                      QStringLiteral("推荐的人员全部合格"), QStringLiteral("tx\\ok.jpg"));
    uo_2 = core::uo_picbutton::make(this, QStringLiteral("uo_2"), QStringLiteral("全部未审核"),
                                    QStringLiteral("全部修改为未审核状态"));
    uo_1 = core::uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("导出(&O)"),
                                    QStringLiteral("导出推荐人员名册"), QStringLiteral("StepOut!"));
    dw_2 = new dw::GridView(this);
    dw_2->setObjectName(QStringLiteral("dw_2"));
    dw_2->setGrid(&m_audit->tally());
    dw_2->setTitle(QStringLiteral("空闲的审核合格人员统计表"));
    dw_2->setTitleVisible(true);
    dw_3 = new dw::GridView(this);
    dw_3->setObjectName(QStringLiteral("dw_3"));
    dw_3->setGrid(&m_audit->exportList());
    // The view stays hidden because the export list is only written out, not shown; a hidden
    // widget takes no room in the layout.
    dw_3->setVisible(false);
    cb_2->tiptext = QStringLiteral("保存修改的记录，重新统计合格人数");
    cb_3->buttontext = QStringLiteral("取消(&D)");
    cb_3->tiptext = QStringLiteral("取消对下面列表选中人员的推荐");

    // Lists above; the audit list, a column of buttons and the tally below.
    auto *top = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(st_6), static_cast<QWidget *>(ddlb_1), static_cast<QWidget *>(st_1),
                       static_cast<QWidget *>(ddlb_2), static_cast<QWidget *>(st_2), static_cast<QWidget *>(ddlb_3)})
        top->addWidget(w);
    top->addStretch(1);
    // dw_1 already has a place in the window's layout, so it is taken out before it joins the new
    // middle row.
    windowLayout()->removeWidget(dw_1);
    removeButtonRow();
    auto *buttons = new QVBoxLayout;
    for (QWidget *b : {cb_all, uo_2, cb_4})
        buttons->addWidget(b);
    buttons->addStretch(1);
    for (QWidget *b : {uo_1, cb_2, cb_6})
        buttons->addWidget(b);
    for (QWidget *b : {cb_1, cb_3, cb_5})
        b->setVisible(false);
    auto *middle = new QHBoxLayout;
    // The stretch factors share the spare width 5 to 2 between the audit list and the tally, while
    // the button column gets none.
    middle->addWidget(dw_1, 5);
    middle->addLayout(buttons);
    middle->addWidget(dw_2, 2);
    windowLayout()->addLayout(top);
    windowLayout()->addLayout(middle, 1);
    windowLayout()->addWidget(dw_3);

    // Each neighbouring pair is linked, so the focus runs in array order; a new control belongs in
    // this array at its place on screen.
    QWidget *order[] = {ddlb_1, ddlb_2, ddlb_3, dw_1, cb_all, uo_2, cb_4, uo_1, cb_2, cb_6, dw_2};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // activated fires only when the user picks an entry, so filling the lists or setting their
    // index in code starts neither a read nor a filter.
    connect(ddlb_1, &QComboBox::activated, this, &w_ksry_sh::chooseExam);
    connect(ddlb_2, &QComboBox::activated, this, &w_ksry_sh::filter);
    connect(ddlb_3, &QComboBox::activated, this, &w_ksry_sh::filter);
    connect(cb_all, &core::uo_picbutton::clicked, this, [this] { markAll(QStringLiteral("1")); });
    connect(uo_2, &core::uo_picbutton::clicked, this, [this] { markAll(QStringLiteral("0")); });
    connect(uo_1, &core::uo_picbutton::clicked, this, &w_ksry_sh::exportList);
    connect(dw_2, &dw::GridView::clicked, this,
            [this](int, const QString &object) { sortOnHeader(m_audit->tally(), object); });
}

// The views are child widgets and are deleted by the QWidget base after this class's members are
// gone. Without detaching them here they would still point at the grids that Audit owns.
w_ksry_sh::~w_ksry_sh()
{
    dw_2->setGrid(nullptr);
    dw_3->setGrid(nullptr);
}

// Nothing that needs an exam is enabled until one is chosen. Each refusal returns at once, so the
// lists are not filled for a window that is closing.
void w_ksry_sh::open()
{
    for (QWidget *b : {static_cast<QWidget *>(cb_all), static_cast<QWidget *>(uo_2),
                       static_cast<QWidget *>(cb_4), static_cast<QWidget *>(uo_1)})
        b->setEnabled(false);
    dw_1->setColumnVisible(QStringLiteral("sh"), true);
    dw_1->setColumnWidth(QStringLiteral("sh"), 96);
    dw_2->setReadOnly(true);
    if (!mayAudit(app())) {
        refuseAndClose(this, NoAuditRight);
        return;
    }
    db::Sqlca &sqlca = grid()->sqlca();
    ExamQuery query;
    query.feesOpenOnly = true;
    // An administrator sees the exams of all departments; for anyone else the query is limited to
    // the user's own cz_bh.
    if (!app().isAdministrator())
        query.department = app().cz_bh;
    const auto exams = loadExamEntries(sqlca, query);
    if (!exams) {
        refuseAndClose(this, {});
        return;
    }
    ddlb_1->clear();
    for (const ExamEntry &e : *exams)
        ddlb_1->addItem(e.text, e.ksId);
    // No exam is preselected, so the user has to pick one before any staff are read.
    ddlb_1->setCurrentIndex(-1);
    const auto posts = loadPostEntries(sqlca, true);
    if (!posts) {
        refuseAndClose(this, {});
        return;
    }
    ddlb_3->clear();
    for (const PostEntry &p : *posts)
        ddlb_3->addItem(p.text, p.code);
    ddlb_3->setCurrentIndex(posts->isEmpty() ? -1 : 0);
}

// ---------------------------------------------------------------- exam, filters

void w_ksry_sh::chooseExam()
{
    for (QWidget *b : {static_cast<QWidget *>(cb_all), static_cast<QWidget *>(cb_4), static_cast<QWidget *>(uo_2)})
        b->setEnabled(true);
    // The exam id is taken from the text of the entry. On failure the window closes, because
    // without the units the filters could not be offered.
    if (!m_audit->chooseExam(examIdOf(ddlb_1->currentText()))) {
        refuseAndClose(this, {});
        return;
    }
    ddlb_2->clear();
    ddlb_2->addItems(m_audit->unitEntries());
    ddlb_2->setCurrentIndex(0);
    uo_1->setEnabled(true);
}

// Serves both the unit and the post list and reads both entries each time, so the two conditions
// combine whichever list was used.
void w_ksry_sh::filter()
{
    m_audit->applyFilter(ddlb_2->currentText(), ddlb_3->currentText());
}

// ---------------------------------------------------------------- marks

int w_ksry_sh::dw_1_itemchanged(int row, const QString &column, const QString &data)
{
    // Choosing an exam reads the list anew and would drop the pending edit, so the exam is held
    // fixed from the first change on.
    ddlb_1->setEnabled(false);
    // The new value has not reached the grid yet, so it is passed along for the tally to count.
    m_audit->recountEdited(row, column, data);
    return 0;
}

void w_ksry_sh::markAll(const QString &mark)
{
    m_audit->markAll(mark);
    // The marks are set in code and not through dw_1_itemchanged, so the change flag is raised
    // here.
    set_x_g(1);
    ddlb_1->setEnabled(false);
}

// ---------------------------------------------------------------- save and refresh

core::WriteOutcome w_ksry_sh::writeChanges()
{
    // The right is tested again at the moment of saving, before the exam's lock is taken.
    if (!mayAudit(app()))
        return core::writeOutcome(core::WriteResult::Refused, NoAuditRight);
    return m_audit->save();
}

// Gives back the exam list that an edit or a bulk mark had disabled.
void w_ksry_sh::cb_2_clicked()
{
    ddlb_1->setEnabled(true);
}

void w_ksry_sh::cb_4_clicked(int ancestorResult)
{
    // With changes still pending, the tally stays as it is and the exam list stays locked.
    if (x_g() != 0)
        return;
    m_audit->recount();
    set_x_g(0);
    ddlb_1->setEnabled(true);
}

// ---------------------------------------------------------------- export

void w_ksry_sh::exportList()
{
    // The list comes fresh from the database, so post changes not yet saved are not in it. A
    // failed read ends here, while an exam with no rows (result 0) still goes on to saveAs.
    if (m_audit->retrieveExport(examIdOf(ddlb_1->currentText())) < 0)
        return;
    m_audit->exportList().saveAs(this);
}

} // namespace staffing
