/*
 * Runs the window where an exam's allocation is prepared and carried out. Choosing an exam loads
 * its plan into m_plan, whose grids feed the views; ticks, quota edits and page changes act on
 * those grids, and preview() recounts the tally. Unsaved quota edits are tracked in m_x_g2, which
 * saveQuota() and refreshQuota() clear, while x_g serves the close guard. run() hands a snapshot
 * of the plan to an AllocationRun, lets runAllocation() place and store the people, then copies
 * the new counts into the site list. An exam must be chosen before the run button can be used.
 */
#include "staffing/allocation/w_rydp_jk.h"

#include "staffing/allocation/AllocationGrids.h"
#include "staffing/allocation/AllocationPlan.h"
#include "staffing/allocation/AllocationRun.h"
#include "staffing/common/Entries.h"
#include "staffing/common/HeaderSort.h"
#include "staffing/common/Rights.h"

#include "core/base/Refusal.h"
#include "core/base/Sheet.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"
#include "platform/Progress.h"
#include "platform/Random.h"
#include "platform/db/Sqlca.h"
#include "platform/db/ExamLock.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace staffing {

using core::app;

namespace {

const QString NoRight = QStringLiteral("只有考试管理机构的用户才能调配监考员！");
const QString Saved = QStringLiteral("名额分配方案已经保存成功!");
const QString Reread = QStringLiteral("数据没有保存，真的要重新读入数据库信息吗？");

// The view only points at `grid` and does not own it, so the grid must outlive the view or be
// detached first, as the destructor does.
dw::GridView *gridView(QWidget *parent, const QString &name, dw::Grid &grid, const QString &title)
{
    auto *v = new dw::GridView(parent);
    v->setObjectName(name);
    v->setGrid(&grid);
    v->setTitle(title);
    v->setTitleVisible(true);
    return v;
}

// Options start disabled whatever their tick, because they mean nothing until chooseExam() has
// loaded a plan.
QCheckBox *option(QWidget *parent, const QString &name, const QString &text, bool ticked)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(name);
    c->setChecked(ticked);
    c->setEnabled(false);
    c->setStyleSheet(QStringLiteral("color: red"));
    return c;
}

} // namespace

w_rydp_jk::w_rydp_jk(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("随机调配监考员"));
    setDataObject(d_kskc_xq_sj());
    dw_1->setTitle(QStringLiteral("考点监考员需求表"));
    dw_1->setTitleVisible(true);
    // The plan is built on this window's site grid, so the data object is set first. It must exist
    // before the views below, which take references to its grids.
    m_plan = std::make_unique<AllocationPlan>(*grid());

    st_6 = core::makeLabel(this, QStringLiteral("st_6"), QStringLiteral("考试名称："), QStringLiteral("Arial"), 12);
    ddlb_1 = new core::uo_ddlb(this);
    ddlb_1->setObjectName(QStringLiteral("ddlb_1"));
    ddlb_1->tag = QStringLiteral("选择考试项目");
    ddlb_1->setMinimumContentsLength(30);
    j_d = new QProgressBar(this);
    j_d->setObjectName(QStringLiteral("j_d"));
    j_d->setRange(0, 100);
    j_d->setValue(50);
    j_d->setVisible(false);
    cb_ks = core::uo_picbutton::make(this, QStringLiteral("cb_ks"), QStringLiteral("开始(&K)"),
                                     QStringLiteral("开始随机调配考试工作人员"), QStringLiteral("tx\\ok.jpg"));
    // Stays disabled until chooseExam() gets to its end, so no run can start without a loaded
    // plan.
    cb_ks->setEnabled(false);

    dw_2 = gridView(this, QStringLiteral("dw_2"), m_plan->tally(), QStringLiteral("监考员调配情况统计表"));
    dw_3 = new dw::GridView(this);
    dw_3->setObjectName(QStringLiteral("dw_3"));
    dw_3->setGrid(&m_plan->pool());
    dw_3->setVisible(false);

    gb_3 = new QGroupBox(QStringLiteral("调配设置"), this);
    gb_3->setObjectName(QStringLiteral("gb_3"));
    cbx_1 = option(gb_3, QStringLiteral("cbx_1"), QStringLiteral("清除原来的调配安排，重新调配"), false);
    cbx_2 = option(gb_3, QStringLiteral("cbx_2"), QStringLiteral("尽量在每组调配一名本单位监考员"), true);
    cbx_4 = option(gb_3, QStringLiteral("cbx_4"), QStringLiteral("监考员尽量不安排在本单位监考"), false);
    auto *options = new QVBoxLayout(gb_3);
    for (QWidget *c : {cbx_1, cbx_2, cbx_4})
        options->addWidget(c);

    fa = new QTabWidget(this);
    fa->setObjectName(QStringLiteral("fa"));
    fa1 = new QWidget;
    fa1->setObjectName(QStringLiteral("fa1"));
    dw_5 = gridView(fa1, QStringLiteral("dw_5"), m_plan->range(), QStringLiteral("可以从中调配监考员的学校(单位)"));
    uo_3 = core::uo_picbutton::make(fa1, QStringLiteral("uo_3"), QStringLiteral("清除(&C)"),
                                    QStringLiteral("全部不勾选，重新选择"), QStringLiteral("Clear!"));
    uo_4 = core::uo_picbutton::make(fa1, QStringLiteral("uo_4"), QStringLiteral("全选(&S)"), QStringLiteral("全部勾选"),
                                    QStringLiteral("Custom038!"));
    auto *page1 = new QHBoxLayout(fa1);
    page1->addWidget(dw_5, 1);
    auto *page1Buttons = new QVBoxLayout;
    page1Buttons->addWidget(uo_3);
    page1Buttons->addStretch(1);
    page1Buttons->addWidget(uo_4);
    page1->addLayout(page1Buttons);

    fa2 = new QWidget;
    fa2->setObjectName(QStringLiteral("fa2"));
    uo_1 = core::uo_picbutton::make(fa2, QStringLiteral("uo_1"), QStringLiteral("保存(&S)"),
                                    QStringLiteral("保存名额分配方案(保存后可以继续调整方案或开始按设定的方案随机调配监考员)"),
                                    QStringLiteral("tx\\save.jpg"));
    uo_5 = core::uo_picbutton::make(fa2, QStringLiteral("uo_5"), QStringLiteral("刷新(&R)"),
                                    QStringLiteral("放弃修改，重新读取记录信息"), QStringLiteral("tx\\refresh.jpg"));
    uo_2 = core::uo_picbutton::make(fa2, QStringLiteral("uo_2"), QStringLiteral("清除(&C)"),
                                    QStringLiteral("清除现在的名额分配方案，重新分配"), QStringLiteral("Clear!"));
    dw_4 = gridView(fa2, QStringLiteral("dw_4"), m_plan->quota(), QStringLiteral("监考员调配名额分配表"));
    uo_1->setEnabled(false);
    uo_5->setEnabled(false);
    auto *page2 = new QVBoxLayout(fa2);
    page2->addWidget(dw_4, 1);
    auto *page2Buttons = new QHBoxLayout;
    page2Buttons->addWidget(uo_2);
    page2Buttons->addStretch(1);
    page2Buttons->addWidget(uo_5);
    page2Buttons->addStretch(1);
    page2Buttons->addWidget(uo_1);
    page2->addLayout(page2Buttons);

    // Both pages' names whole, and the buttons' captions whole: the lists
    // give way first.
    fa->tabBar()->setUsesScrollButtons(false);
    fa->tabBar()->setElideMode(Qt::ElideNone);
    for (core::uo_picbutton *b : {uo_1, uo_2, uo_3, uo_4, uo_5, cb_ks, cb_6})
        b->setSizePolicy(QSizePolicy::Minimum, b->sizePolicy().verticalPolicy());
    fa->addTab(fa1, QStringLiteral("1.在指定的范围内随机调配"));
    fa->setTabToolTip(0, QStringLiteral("设置每个考点的监考员来自哪些学校(单位)，不限制具体数量，进行随机选聘"));
    fa->addTab(fa2, QStringLiteral("2.按分配的名额随机调配"));
    fa->setTabToolTip(1, QStringLiteral("设置从每个学校(单位)选聘男、女监考员的人数，进行随机选聘"));
    fa->setCurrentIndex(0);

    // The exam and the run above; the site list over the tally at the left,
    // the options over the plan pages at the right.
    windowLayout()->removeWidget(dw_1);
    // dw_1 and cb_6 come from the base window's own layout; they are taken out of it so that they
    // can be placed again in the nested layouts below.
    removeButtonRow();
    auto *top = new QHBoxLayout;
    top->addWidget(st_6);
    top->addWidget(ddlb_1);
    top->addWidget(j_d, 1);
    top->addStretch(1);
    top->addWidget(cb_ks);
    top->addWidget(cb_6);
    auto *left = new QVBoxLayout;
    left->addWidget(dw_1, 8);
    left->addWidget(dw_2, 7);
    auto *right = new QVBoxLayout;
    right->addWidget(gb_3);
    right->addWidget(fa, 1);
    auto *middle = new QHBoxLayout;
    middle->addLayout(left, 3);
    middle->addLayout(right, 2);
    windowLayout()->addLayout(top);
    windowLayout()->addLayout(middle, 1);
    windowLayout()->addWidget(dw_3);

    QWidget *order[] = {ddlb_1, dw_1, cbx_1, cbx_2, cbx_4, dw_2, fa, cb_ks, cb_6};
    // Each call links one widget to its predecessor, so the chain must be walked in order from the
    // second entry.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // `activated` fires only for a choice the user makes. The setCurrentIndex() calls in open()
    // and in chooseExam() therefore do not start another load.
    connect(ddlb_1, &QComboBox::activated, this, &w_rydp_jk::chooseExam);
    // The lambda keeps any argument of the signal away from saveQuota(), whose only parameter is
    // `announce`; the default applies, so the button reports success.
    connect(uo_1, &core::uo_picbutton::clicked, this, [this] { saveQuota(); });
    connect(cb_ks, &core::uo_picbutton::clicked, this, &w_rydp_jk::run);
    connect(uo_5, &core::uo_picbutton::clicked, this, &w_rydp_jk::refreshQuota);
    connect(uo_2, &core::uo_picbutton::clicked, this, &w_rydp_jk::clearQuota);
    connect(uo_4, &core::uo_picbutton::clicked, this, [this] { m_plan->tickShown(true); });
    connect(uo_3, &core::uo_picbutton::clicked, this, [this] { m_plan->tickShown(false); });
    connect(cbx_1, &QCheckBox::clicked, this, &w_rydp_jk::preview);
    // cbx_2 and cbx_4 ask for opposite things, so ticking one unticks the other; both may be off.
    // `clicked` is not raised by setChecked(), so the two handlers cannot call each other in a
    // circle.
    connect(cbx_2, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            cbx_4->setChecked(false);
    });
    connect(cbx_4, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            cbx_2->setChecked(false);
    });
    // Connected once the pages stand, so that every change the user makes,
    // the first one too, reaches the handler.
    connect(fa, &QTabWidget::currentChanged, this, &w_rydp_jk::pageChanged);
    connect(dw_5, &dw::GridView::clicked, this,
            [this](int, const QString &object) { sortOnHeader(m_plan->range(), object); });
    connect(dw_4, &dw::GridView::clicked, this, &w_rydp_jk::quotaClicked);
    connect(dw_2, &dw::GridView::clicked, this,
            [this](int, const QString &object) { sortOnHeader(m_plan->tally(), object); });
    // The handler captures `this` but is kept in a grid of the plan, which is why the destructor
    // clears it.
    m_plan->quota().itemChanged = [this](int row, const QString &column, const QString &data) {
        return quotaItemChanged(row, column, data);
    };
}

// The views are child widgets, deleted by the QWidget base after the members, m_plan included, are
// gone. Detaching them here keeps them from pointing at destroyed grids in between.
w_rydp_jk::~w_rydp_jk()
{
    m_plan->quota().itemChanged = nullptr;
    for (dw::GridView *v : {dw_2, dw_3, dw_4, dw_5})
        v->setGrid(nullptr);
}

// The factor 5/3 follows from the 3:2 stretch of the two halves. Columns 588 wide give (588 + 12)
// * 5 / 3 = 1000; columns 888 wide give 1500, which is cut to 1340. A base hint that is already
// wider wins over both.
QSize w_rydp_jk::sizeHint() const
{
    // The site list takes three fifths of the width beside the options.
    QSize hint = w_base::sizeHint();
    const int wanted = (dw_1->columnsWidth() + 12) * 5 / 3;
    hint.setWidth(std::max(hint.width(), std::min(wanted, 1340)));
    return hint;
}

// Index 1 is the quota page because the constructor adds fa2 second; changing the order of the
// tabs would swap the two modes of the run.
bool w_rydp_jk::quotaPage() const
{
    return fa->currentIndex() == 1;
}

// Without the audit right the window closes before any exam is read. An administrator gets the
// exams of every department, other users only those of their own cz_bh.
void w_rydp_jk::open()
{
    for (QWidget *b : {cb_1, cb_2, cb_3, cb_4, cb_5})
        b->setVisible(false);
    dw_2->setReadOnly(true);
    if (!mayAudit(app())) {
        core::refuseAndClose(this, NoRight);
        return;
    }
    ExamQuery query;
    query.readyForAllocation = true;
    if (!app().isAdministrator())
        query.department = app().cz_bh;
    const auto exams = loadExamEntries(grid()->sqlca(), query);
    if (!exams) {
        core::refuseAndClose(this, {});
        return;
    }
    ddlb_1->clear();
    for (const ExamEntry &e : *exams)
        ddlb_1->addItem(e.text, e.ksId);
    // A combo box selects its first entry by itself when it is filled. Resetting to -1 shows that
    // no exam is chosen yet and agrees with the initial m_examIndex.
    ddlb_1->setCurrentIndex(-1);
}

// ---------------------------------------------------------------- the exam

void w_rydp_jk::chooseExam(int index)
{
    // Quota changes not yet saved are dropped only when the user agrees.
    if (m_x_g2 == 1 && !platform::askYesNo(app().sys_ts, Reread, 1, this)) {
        // The box already shows the new exam when the question is asked, so a refusal has to put
        // the old entry back; m_examIndex changes only after consent.
        ddlb_1->setCurrentIndex(m_examIndex);
        return;
    }
    m_examIndex = index;
    m_x_g2 = 0;
    m_plan->load(examIdOf(ddlb_1->currentText()));
    set_x_g(0);

    uo_1->setEnabled(false);
    uo_5->setEnabled(true);
    for (QCheckBox *c : {cbx_1, cbx_2, cbx_4})
        c->setEnabled(true);
    cbx_1->setChecked(false);
    // Both options apply to the range plan only, so they are switched by page after the loop has
    // enabled all three.
    cbx_4->setEnabled(!quotaPage());
    cbx_2->setEnabled(!quotaPage());

    m_plan->buildRange();
    // Completing the plan counts as a change: m_x_g2 must be 1, or saveQuota() below would return
    // at once. If that save fails, the flag and the save button stay on and the user can try
    // again.
    if (m_plan->completeQuota() > 0) {
        m_x_g2 = 1;
        uo_1->setEnabled(true);
    }
    // The rows of zeros that complete the plan are stored without a word:
    // choosing an exam saves nothing the user asked for.
    if (m_x_g2 == 1)
        saveQuota(false);
    // Rows the save could not store keep the close guard awake.
    set_x_g(m_x_g2);

    if (!m_plan->addPlanToTally(false, quotaPage())) {
        core::refuseAndClose(this, {});
        return;
    }
    m_plan->hidePages();
    cb_ks->setEnabled(true);
}

// ---------------------------------------------------------------- the site list

void w_rydp_jk::dw_1_clicked(int row, const QString &)
{
    // Rows count from 1, so a click that hits no data row leaves the shown site as it is.
    if (row > 0)
        m_plan->showSite(grid()->itemText(row, u"gzdwdm"));
}

int w_rydp_jk::dw_1_itemchanged(int, const QString &, const QString &)
{
    // The allocation order is no change to save; the close guard still
    // asks for quota changes that are not saved.
    set_x_g(m_x_g2 == 1 ? 1 : 0);
    return 0;
}

// ---------------------------------------------------------------- the quota plan

void w_rydp_jk::markQuotaChanged()
{
    // The two flags rise together: m_x_g2 lets saveQuota() through and makes chooseExam() ask, x_g
    // makes refreshQuota() ask.
    m_x_g2 = 1;
    uo_1->setEnabled(true);
    set_x_g(1);
}

// Does nothing unless m_x_g2 is 1, so callers need not test for changes. The right is checked
// again at the moment of writing. Every early return after that leaves the flags and the button
// alone, so the edits still count as unsaved.
void w_rydp_jk::saveQuota(bool announce)
{
    if (m_x_g2 != 1)
        return;
    if (!mayAudit(app())) {
        platform::messageBox(app().sys_ts, NoRight, platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
        return;
    }
    const core::WriteOutcome saved = m_plan->saveQuota();
    if (saved.result != core::WriteResult::Done) {
        core::showWriteFailure(this, grid()->sqlca(), saved);
        return;
    }
    if (announce)
        platform::messageBox(app().sys_ts, Saved, platform::Icon::Information, platform::Buttons::Ok, 1, this);
    m_x_g2 = 0;
    uo_1->setEnabled(false);
    ddlb_1->setEnabled(true);
    set_x_g(0);
}

void w_rydp_jk::refreshQuota()
{
    if (x_g() == 1 && !platform::askYesNo(app().sys_ts, Reread, 1, this))
        return;
    m_plan->rereadQuota();
    // The plan is as stored again, and so is the tally built on it.
    m_x_g2 = 0;
    uo_1->setEnabled(false);
    set_x_g(0);
    // Has to follow the reread, since the tally is worked out from the plan's rows.
    preview();
}

// Clearing is only an edit in memory. The stored plan keeps its rows until saveQuota() is called,
// by the button or by a run from the quota page.
void w_rydp_jk::clearQuota()
{
    m_plan->clearShown();
    markQuotaChanged();
    preview();
}

int w_rydp_jk::quotaItemChanged(int row, const QString &column, const QString &data)
{
    markQuotaChanged();
    // Text that is no whole number becomes 0: " 12 " gives 12, while an empty cell or "abc" gives
    // 0.
    m_plan->quotaEdited(row, column, data.trimmed().toLongLong());
    return 0;
}

void w_rydp_jk::quotaClicked(int row, const QString &object)
{
    sortOnHeader(m_plan->quota(), object);
    if (row < 1)
        return;
    // Brings the tally to the unit of the clicked quota row, so its free invigilators can be seen
    // beside the quota; a unit without a tally row leaves the tally where it is.
    const int t = m_plan->tallyRowOf(m_plan->quota().itemText(row, u"gzdwdm2"));
    if (t > 0) {
        m_plan->tally().setRow(t);
        m_plan->tally().scrollToRow(t);
    }
}

// ---------------------------------------------------------------- options

void w_rydp_jk::pageChanged()
{
    cbx_4->setEnabled(!quotaPage());
    cbx_2->setEnabled(!quotaPage());
    // The tally depends on which plan is in force, so a change of page alone calls for a recount.
    preview();
}

void w_rydp_jk::preview()
{
    if (!m_plan->preview(cbx_1->isChecked(), quotaPage()))
        core::refuseAndClose(this, {});
}

// ---------------------------------------------------------------- the run

std::optional<QString> w_rydp_jk::unitName(const QString &code)
{
    db::Sqlca &sqlca = grid()->sqlca();
    const auto name = sqlca.scalar(QStringLiteral("SELECT gzdwmc FROM t_gzdw WHERE gzdwdm = ?"), {code});
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    return name ? name->toString().trimmed() : QString();
}

void w_rydp_jk::run()
{
    set_x_g(0);
    auto info = [this](const QString &text) {
        platform::messageBox(app().sys_ts, text, platform::Icon::Information, platform::Buttons::Ok, 1, this);
    };
    auto dbErrorAndClose = [this] { core::refuseAndClose(this, {}); };
    if (grid()->rowCount() < 1) {
        info(QStringLiteral("没有需要调配监考员的考点！"));
        return;
    }
    RunOptions options;
    options.quotaMode = quotaPage();
    options.clearEarlier = cbx_1->isChecked();
    options.ownUnitPerGroup = cbx_2->isChecked();
    options.avoidOwnUnit = cbx_4->isChecked();
    // The run's snapshot is taken further down, so pending quota edits go to saveQuota() first;
    // without any the call does nothing.
    if (options.quotaMode)
        saveQuota();
    // A cell of the site list may still be in the editor. Its text has to reach the grid before
    // snapshot() is taken, or the run would work with the old value.
    grid()->acceptText();
    // One generator per run, seeded from the system's entropy.
    const std::unique_ptr<platform::RandomSource> ownRandom = m_random ? nullptr : platform::systemRandom();
    // The engine keeps a reference to the generator, not a copy. ownRandom is declared first and
    // so outlives it; it is null only when setRandomSource() has supplied one.
    AllocationRun engine(m_plan->snapshot(), options, m_random ? *m_random : *ownRandom);
    const RunOutcome checked = engine.check();
    // These refusals come before the pool is read and before the window is disabled, so they can
    // return without restore(). Kinds not listed, Ready among them, go on to the run.
    switch (checked.kind) {
    case RunOutcome::NothingPlanned:
        info(QStringLiteral("请先设定每个考点从学校(单位)调配监考员的数量！"));
        fa->setFocus();
        return;
    // A quota of 5 men from a unit with 3 audited ones arrives here with have 3, want 5 and men
    // true; the same word for the sex fills both places in the message.
    case RunOutcome::UnitShort: {
        const auto name = unitName(checked.code);
        if (!name) {
            dbErrorAndClose();
            return;
        }
        const QString sex = checked.men ? QStringLiteral("男") : QStringLiteral("女");
        info(*name + QStringLiteral("只有") + QString::number(checked.have) + QStringLiteral("名") + sex
             + QStringLiteral("性监考员，无法调配") + QString::number(checked.want) + QStringLiteral("名") + sex
             + QStringLiteral("性监考员!") + QChar(13) + QStringLiteral("请重新设定监考员调配方案！"));
        return;
    }
    case RunOutcome::NoUnits:
        info(QStringLiteral("请先勾选参与调配的学校(单位)或给指定的学校(单位)分配调配名额！"));
        fa->setFocus();
        return;
    case RunOutcome::NoSites:
        info(QStringLiteral("没有需要调配监考员的考点！"));
        return;
    default:
        break;
    }

    // The exam stays locked from reading the pool until its placements are
    // stored.
    db::Sqlca &sqlca = grid()->sqlca();
    bool started = false;
    // Called once the pool is loaded and before the first placement. The window is disabled so
    // that nothing in it can be edited during the run, and `started` records that restore() has
    // something to undo.
    const auto start = [&] {
        started = true;
        const qint64 maximum = engine.progressMaximum();
        // The bar counts in int while the maximum is a qint64, hence the cap.
        j_d->setRange(0, int(std::min<qint64>(maximum, std::numeric_limits<int>::max())));
        j_d->setValue(0);
        j_d->setVisible(true);
        setEnabled(false);
        grid()->setSort(QStringLiteral("xh a,gzdwdm a"));
        grid()->sort();
    };
    auto restore = [this] {
        j_d->setVisible(false);
        setEnabled(true);
    };
    RunOutcome outcome;
    // The block that follows bounds the life of the progress display: it is gone before any of the
    // messages after the run appears.
    core::WriteOutcome written;
    {
        // From the pool's reading on: the pointer shows the wait until the
        // dialog shows how far the placements are.
        platform::Progress progress(windowTitle(), QStringLiteral("正在随机调配监考员…"), this);
        written = runAllocation(
            sqlca, m_plan->examId(), engine, &outcome, start,
            [&](int placed) {
                // 30 placed of 120 gives 25 percent. The product is formed in qint64 so that it
                // cannot overflow int, and a maximum of 0 reports 100 instead of dividing by zero.
                // A false result from step() ends the placement as Cancelled.
                const qint64 maximum = engine.progressMaximum();
                j_d->setValue(int(std::min<qint64>(placed, j_d->maximum())));
                return progress.step(maximum > 0 ? int(qint64(placed) * 100 / maximum) : 100);
            });
    }
    // Found only during placement, thus after `start` has disabled the window, so this path needs
    // restore(). Nothing has been stored.
    if (written.result == core::WriteResult::NothingToDo && outcome.kind == RunOutcome::SiteWithoutUnits) {
        const auto name = unitName(outcome.code);
        if (!name) {
            dbErrorAndClose();
            return;
        }
        info(QStringLiteral("请先为 ") + *name + QStringLiteral(" 考点勾选参与调配的学校(单位)！"));
        fa->setFocus();
        restore();
        return;
    }
    if (written.result == core::WriteResult::Failed) {
        dbErrorAndClose();
        return;
    }
    // Takes what is left: a cancelled, refused or busy run. A busy one may end before the pool was
    // read, so restore() depends on `started`.
    if (written.result != core::WriteResult::Done) {
        core::showWriteFailure(this, sqlca, written);
        if (started)
            restore();
        return;
    }
    info(QStringLiteral("成功调配") + QString::number(engine.placedCount()) + QStringLiteral("名监考员！"));
    // The sites show what they hold now.
    // The rows are looked up by site code: one pass over the grid, not one
    // search of it per site.
    dw::Grid &sites = *grid();
    QHash<QString, int> rowOfSite;
    rowOfSite.reserve(sites.rowCount());
    // insert() replaces an earlier entry, so the walk goes upwards: if rows 5 and 2 share a code,
    // 5 goes in first and 2 then takes its place.
    for (int row = sites.rowCount(); row >= 1; --row) // the first row of a code wins
        rowOfSite.insert(sites.itemText(row, u"gzdwdm").trimmed(), row);
    for (const PlanSite &s : engine.sites()) {
        // value() gives 0 for a site that is not in the grid, which is never a row number.
        const int row = rowOfSite.value(s.site);
        if (row > 0) {
            sites.setItem(row, u"rs_l", dw::Value::integer(s.placedMen));
            sites.setItem(row, u"rs_n", dw::Value::integer(s.placedWomen));
        }
    }
    // The counts just written only mirror what the run stored; without this the grid would hold
    // them as changes of its own.
    sites.resetUpdate();
    j_d->setVisible(false);
    // The quota rows are read again before the tally, which is computed from them.
    m_plan->rereadQuota();
    // The tally counts what is stored now, with the plan of the quota page.
    if (!m_plan->preview(false, quotaPage())) {
        core::refuseAndClose(this, {});
        return;
    }
    setEnabled(true);
    m_plan->hidePages();
}

} // namespace staffing
