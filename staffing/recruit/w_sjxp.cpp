/*
 * Runs the window that recruits invigilators at random for one exam. The constructor builds the
 * controls and grids, open() fills the exam and unit lists and narrows them for a unit user, and
 * chooseExam() reads the demand and the tally. The radio buttons hold the mode, and request()
 * turns the inputs of that mode into a RecruitRequest. run() takes it through the checks, the
 * pool, the draw and the storing, strictly in that order, since draw() relies on a pool that
 * checkPool() has passed.
 */
#include "staffing/recruit/w_sjxp.h"

#include "staffing/common/Entries.h"
#include "staffing/common/Refusals.h"
#include "staffing/common/Rights.h"
#include "staffing/common/StaffGrids.h"
#include "staffing/recruit/RecruitGrids.h"
#include "staffing/recruit/Recruitment.h"

#include "core/base/Sheet.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_editmask.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"
#include "platform/Random.h"
#include "platform/db/Sqlca.h"
#include "platform/grid/GridView.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>

namespace staffing {

using core::app;

namespace {

// The parent owns the view, but the grid stays with the window's smart pointer. The destructor
// therefore has to detach it from the view.
dw::GridView *gridView(QWidget *parent, const QString &name, dw::Grid *grid, const QString &title)
{
    auto *view = new dw::GridView(parent);
    view->setObjectName(name);
    view->setGrid(grid);
    view->setTitle(title);
    view->setTitleVisible(true);
    return view;
}

// Makes a field for a count of 0 to 9999. It starts at "0", so request() and showTotal() read a
// number even if nobody has typed.
core::uo_editmask *countInput(QWidget *parent, const QString &name, const QString &tag)
{
    auto *e = new core::uo_editmask(parent);
    e->setObjectName(name);
    e->tag = tag;
    e->setMask(QStringLiteral("###0"));
    e->setSpin(true);
    e->setIncrement(1);
    e->setMinMax(QStringLiteral("0~9999"));
    e->setText(QStringLiteral("0"));
    e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("99999")) + 60); // four digits and the arrows
    return e;
}

} // namespace

w_sjxp::w_sjxp(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("随机选聘监考员"));
    setDataObject(d_kskc_xq());
    dw_1->setTitle(QStringLiteral("监考员需求统计表"));
    dw_1->setTitleVisible(true);
    db::Sqlca *sqlca = &grid()->sqlca();
    // The three extra grids use the connection of the main grid, the same one on which run()
    // stores the recruits and reads the tally again.
    m_tally = std::make_unique<dw::Grid>(d_ksry_tjtj());
    m_units = std::make_unique<dw::Grid>(d_gzdw_xplb());
    m_quotas = std::make_unique<dw::Grid>(d_gzdw_sj());
    for (dw::Grid *g : {m_tally.get(), m_units.get(), m_quotas.get()})
        g->setTransObject(sqlca);
    // Nothing is read until an exam is chosen.
    pointDemandAt(*grid(), 0, {});
    pointTallyAt(*m_tally, 0, {});

    st_6 = core::makeLabel(this, QStringLiteral("st_6"), QStringLiteral("考试名称："), QStringLiteral("Arial"), 12);
    ddlb_1 = new core::uo_ddlb(this);
    ddlb_1->setObjectName(QStringLiteral("ddlb_1"));
    ddlb_1->tag = QStringLiteral("为哪项考试推荐工作人员");
    ddlb_1->setMinimumContentsLength(30);
    dw_3 = gridView(this, QStringLiteral("dw_3"), m_tally.get(), QStringLiteral("已选聘监考员统计表"));

    rb_1 = new QRadioButton(QStringLiteral("在指定范围内随机选聘监考员"), this);
    rb_1->setObjectName(QStringLiteral("rb_1"));
    rb_2 = new QRadioButton(QStringLiteral("按分配的名额随机选聘监考员"), this);
    rb_2->setObjectName(QStringLiteral("rb_2"));
    for (QRadioButton *rb : {rb_1, rb_2})
        rb->setStyleSheet(QStringLiteral("color: red;"));
    // Count mode is the starting state. setChecked() doesn't emit clicked, so setQuotaMode() isn't
    // run for it; the matching state of the quota grid is set by hand further down.
    rb_1->setChecked(true);
    st_1 = core::makeLabel(this, QStringLiteral("st_1"), QStringLiteral("选聘总人数："), QStringLiteral("宋体"), 12);
    st_zrs = core::makeLabel(this, QStringLiteral("st_zrs"), QStringLiteral("0"), QStringLiteral("宋体"), 16);
    QFont bold = st_zrs->font();
    bold.setBold(true);
    st_zrs->setFont(bold);
    st_3 = core::makeLabel(this, QStringLiteral("st_3"), QStringLiteral("男："), QStringLiteral("宋体"), 12);
    em_1 = countInput(this, QStringLiteral("em_1"), QStringLiteral("需要选聘男性工作人员的数量"));
    st_4 = core::makeLabel(this, QStringLiteral("st_4"), QStringLiteral("女："), QStringLiteral("宋体"), 12);
    em_2 = countInput(this, QStringLiteral("em_2"), QStringLiteral("需要选聘女性工作人员的数量"));
    dw_5 = gridView(this, QStringLiteral("dw_5"), m_units.get(), QStringLiteral("参与随机选聘的学校(单位)"));
    dw_2 = gridView(this, QStringLiteral("dw_2"), m_quotas.get(), QStringLiteral("名额分配表"));
    dw_2->setEnabled(false);
    cb_ks = core::uo_picbutton::make(this, QStringLiteral("cb_ks"), QStringLiteral("开始(&K)"),
                                     QStringLiteral("开始随机选聘考试工作人员"), QStringLiteral("tx\\ok.jpg"));
    j_d = new QProgressBar(this);
    j_d->setObjectName(QStringLiteral("j_d"));
    // The bar appears only while run() is drawing and storing.
    j_d->setVisible(false);

    // Demand and tally; count mode beside quota mode; start, progress, close.
    auto *top = new QHBoxLayout;
    top->addWidget(st_6);
    top->addWidget(ddlb_1, 1);
    top->addStretch(1);
    // The base window has already laid out dw_1, so it leaves that layout before it joins the
    // tally in a new row.
    windowLayout()->removeWidget(dw_1);
    auto *grids = new QHBoxLayout;
    // The tally is as wide as its few columns; the site names take the rest.
    dw_3->setMaximumWidth(dw_3->columnsWidth());
    grids->addWidget(dw_1, 1);
    grids->addWidget(dw_3);
    auto *count = new QVBoxLayout;
    count->addWidget(rb_1);
    auto *numbers = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{st_1, st_zrs, st_3, em_1, st_4, em_2})
        numbers->addWidget(w);
    numbers->addStretch(1);
    count->addLayout(numbers);
    count->addWidget(dw_5, 1);
    auto *quota = new QVBoxLayout;
    quota->addWidget(rb_2);
    quota->addWidget(dw_2, 1);
    auto *modes = new QHBoxLayout;
    modes->addLayout(count, 1);
    modes->addLayout(quota, 1);
    // cb_6 leaves the button row before that row is moved, so that it can be added last and stand
    // at the end of the bottom line.
    buttonRow()->removeWidget(cb_6);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(cb_ks);
    bottom->addWidget(j_d, 1);
    moveButtonRow(bottom);
    bottom->addWidget(cb_6);
    windowLayout()->addLayout(top);
    windowLayout()->addLayout(grids, 1);
    windowLayout()->addLayout(modes, 1);
    windowLayout()->addLayout(bottom);

    // Tab order is set in overlapping pairs, each starting with the control that ended the one
    // before, so the array reads as the whole path through the window. A new control has to be put
    // in its place here.
    QWidget *order[] = {ddlb_1, dw_1, dw_3, rb_1, em_1, em_2, dw_5, rb_2, dw_2, cb_ks, cb_6};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // activated comes from a choice by the user only. Filling the list and resetting its index in
    // open() therefore reads no exam.
    connect(ddlb_1, &QComboBox::activated, this, &w_sjxp::chooseExam);
    connect(em_1, &core::uo_editmask::modified, this, &w_sjxp::showTotal);
    connect(em_2, &core::uo_editmask::modified, this, &w_sjxp::showTotal);
    // clicked isn't emitted by setChecked() either, so setQuotaMode() can set both buttons without
    // being called again.
    connect(rb_1, &QRadioButton::clicked, this, [this] { setQuotaMode(false); });
    connect(rb_2, &QRadioButton::clicked, this, [this] { setQuotaMode(true); });
    connect(cb_ks, &core::uo_picbutton::clicked, this, &w_sjxp::run);
}

QSize w_sjxp::sizeHint() const
{
    // The unit list widens its name column to the names it reads; the
    // window opens with room for names of 30 full-width characters in it
    // (and as much beside it for the quota list).
    QSize hint = w_base::sizeHint();
    const int shown = dw_5->table()->horizontalHeader()->sectionSize(dw_5->grid()->columnIndex(u"gzdwdm"));
    const int name = dw_5->table()->fontMetrics().horizontalAdvance(QString(30, QChar(0x4E2D))) + 16;
    // The shortfall of the name column counts twice, as the unit and quota lists share the width
    // equally. If names need 400 and the column has 250, 300 is added: a hint of 1000 becomes
    // 1300.
    const int more = 2 * std::max(0, name - shown);
    // The widening stops at 1340, so 1200 + 300 gives 1340. The outer max keeps a hint that was
    // already wider, such as 1400.
    hint.setWidth(std::max(hint.width(), std::min(hint.width() + more, 1340)));
    return hint;
}

w_sjxp::~w_sjxp()
{
    // The smart pointers free their grids before the QWidget base deletes the child views. Without
    // this the views would still point at freed grids while being destroyed.
    for (dw::GridView *view : {dw_2, dw_3, dw_5})
        view->setGrid(nullptr);
}

void w_sjxp::open()
{
    // The rights come first: a user without them gets the refusal, and no list is read.
    if (!mayRecommend(app())) {
        refuseAndClose(this, QStringLiteral("请先以考试管理机构或学校(单位)的用户登录，再随机选聘监考员！"));
        return;
    }
    ddlb_1->clear();
    ExamQuery exams;
    // Only an authority user who is not the administrator has the exams limited to a department;
    // for other users the query keeps its defaults.
    if (app().isAuthorityUser() && !app().isAdministrator())
        exams.department = app().cz_bh;
    const auto entries = loadExamEntries(grid()->sqlca(), exams);
    if (!entries) {
        refuseAndClose(this, {});
        return;
    }
    for (const ExamEntry &e : *entries)
        ddlb_1->addItem(e.text, e.ksId);
    // Qt makes the first item added to an empty list current. Clearing that leaves the text empty,
    // and run() refuses until the user has picked an exam.
    ddlb_1->setCurrentIndex(-1);

    const StaffScope scope = staffScope(app());
    // A unit user gets lists with the own unit as their only row. The statements return the same
    // columns as the definitions and must be set before the two retrieves below. run() checks the
    // scope again through checkScope().
    if (scope.ownUnitOnly) {
        m_quotas->setSelect(QStringLiteral("SELECT gzdwdm, 0 AS rs_l, 0 AS rs_n FROM t_gzdw WHERE gzdwdm = ? ORDER BY gzdwdm"),
                            {scope.unitCode});
        m_units->setSelect(QStringLiteral("SELECT '0' AS xp, gzdwdm FROM t_gzdw WHERE gzdwdm = ? ORDER BY gzdwdm"),
                           {scope.unitCode});
    }
    m_quotas->retrieve();
    m_units->retrieve();
    rb_1->setText(QStringLiteral("在指定范围内随机选聘监考员 "));
    rb_2->setText(QStringLiteral("按分配的名额随机选聘 监考员"));
    for (core::uo_picbutton *b : {cb_1, cb_2, cb_3, cb_4, cb_5})
        b->setVisible(false);
    // The tally and the demand are only for reading. The unit and quota grids stay open to input,
    // because request() reads them.
    m_tally->setReadOnly(true);
    grid()->setReadOnly(true);
}

void w_sjxp::chooseExam()
{
    m_examId = examIdOf(ddlb_1->currentText());
    const StaffScope scope = staffScope(app());
    // An empty unit makes both pointing functions leave out their unit condition, so the whole
    // exam is shown.
    const QString own = scope.ownUnitOnly ? scope.unitCode : QString();
    pointDemandAt(*grid(), m_examId, own);
    pointTallyAt(*m_tally, m_examId, own);
    grid()->retrieve();
    m_tally->retrieve();
    // Has to follow the retrieve, which brings kcs and zrs back as 0.
    fillDemand(*grid());
}

void w_sjxp::showTotal()
{
    // toInt() gives 0 for text that is no number, so an emptied field counts as nobody. Quota mode
    // has its own total in the summary of the quota grid.
    st_zrs->setText(QString::number(em_1->text().toInt() + em_2->text().toInt()));
}

// Switching only enables and disables. The inputs of the other mode keep their values and are
// there again on switching back, while request() ignores them.
void w_sjxp::setQuotaMode(bool on)
{
    rb_1->setChecked(!on);
    rb_2->setChecked(on);
    em_1->setEnabled(!on);
    em_2->setEnabled(!on);
    dw_5->setEnabled(!on);
    dw_2->setEnabled(on);
}

RecruitRequest w_sjxp::request() const
{
    RecruitRequest r;
    r.quotaMode = !rb_1->isChecked();
    if (r.quotaMode) {
        // Rows with a quota of 0 are passed on too; poolUnits(), checkPool() and draw() skip them.
        // The codes are trimmed as loadPool() trims those of the pool, since both are compared as
        // text and a padded code would find no candidates.
        for (int row = 1; row <= m_quotas->rowCount(); ++row)
            r.quotas.append({m_quotas->itemText(row, u"gzdwdm").trimmed(), int(m_quotas->itemInteger(row, u"rs_l")),
                             int(m_quotas->itemInteger(row, u"rs_n"))});
        return r;
    }
    r.men = em_1->text().toInt();
    r.women = em_2->text().toInt();
    for (int row = 1; row <= m_units->rowCount(); ++row)
        if (m_units->itemText(row, u"xp") == QLatin1String("1"))
            r.units << m_units->itemText(row, u"gzdwdm").trimmed();
    return r;
}

void w_sjxp::run()
{
    if (ddlb_1->currentText().trimmed().isEmpty()) {
        stop(this, app().sys_ts, QStringLiteral("请选选择需要选聘工作人员的考试！"));
        ddlb_1->setFocus();
        return;
    }
    const int examId = examIdOf(ddlb_1->currentText());
    // Takes over a cell that is still being edited, so it must come before request(), or the last
    // number typed would be missed. A negative result means that the entry was not accepted, and
    // the run ends here.
    if (m_quotas->acceptText() < 0 || m_units->acceptText() < 0)
        return;
    const RecruitRequest req = request();
    db::Sqlca &sqlca = grid()->sqlca();
    auto refuse = [this](const Refusal &r) {
        stop(this, app().sys_ts, r.text);
        // A disabled control keeps no focus: it stays where it was.
        QWidget *target = r.focus == Refusal::Men ? static_cast<QWidget *>(em_1)
            : r.focus == Refusal::Units           ? static_cast<QWidget *>(dw_5)
            : r.focus == Refusal::Quotas          ? static_cast<QWidget *>(dw_2)
                                                  : nullptr;
        // For example, an all-zero quota table is refused with focus Men, but em_1 is disabled in
        // quota mode, so the focus doesn't move.
        if (target && target->isEnabled())
            target->setFocus();
    };
    // The checks that need no candidates come first, so an empty request or a foreign unit is
    // refused before the pool is read.
    if (const auto refusal = checkRequest(req)) {
        refuse(*refusal);
        return;
    }
    if (!mayRecommend(app())) {
        stop(this, app().sys_ts, QStringLiteral("您没有随机选聘监考员的权限！"));
        return;
    }
    if (const auto refusal = checkScope(req, staffScope(app()))) {
        refuse(*refusal);
        return;
    }
    // No value means that reading failed. An empty list is a valid result, which checkPool() then
    // refuses because at least one person is wanted.
    const auto pool = loadPool(sqlca, examId, req.poolUnits());
    if (!pool) {
        refuseAndClose(this, {});
        return;
    }
    // checkPool() asks for a name only in quota mode, and before it compares the unit's counts. A
    // failed read therefore ends the check even for a unit with enough people.
    const PoolCheck check = checkPool(req, *pool, [&sqlca](const QString &code) -> std::optional<QString> {
        const auto name = sqlca.scalar(QStringLiteral("SELECT gzdwmc FROM t_gzdw WHERE gzdwdm = ?"), {code});
        if (sqlca.sqlcode < 0)
            return std::nullopt;
        // A unit gone from the register meanwhile is named by its code.
        return name && !name->toString().trimmed().isEmpty() ? name->toString().trimmed() : code;
    });
    if (check.databaseError) {
        refuseAndClose(this, {});
        return;
    }
    if (check.refusal) {
        refuse(*check.refusal);
        return;
    }

    // From the draw to the last insert the window's controls are off and the
    // bar shows the rows stored; both end with the run, whatever its outcome.
    const int total = req.total();
    j_d->setRange(0, total);
    j_d->setValue(0);
    j_d->setVisible(true);
    setEnabled(false);
    // If randomSource is set, the draw takes its numbers from the source it supplies, otherwise
    // from the system's.
    const std::unique_ptr<platform::RandomSource> random = randomSource ? randomSource() : platform::systemRandom();
    // pick() simply stops at an empty bucket, so a pool that had not passed checkPool() could
    // yield fewer people than asked for, without any error.
    const QList<qint64> people = draw(req, *pool, *random);
    // At least 1, because the callback divides by it: 40 people would give 0, while 251 give 2.
    const int step = std::max(1, total / 100);
    const db::WriteOutcome outcome = storeRecruits(sqlca, examId, people, [this, step, total](int stored) {
        // The second condition lets the final count through when it is no multiple of the step:
        // 251 % 2 is 1, yet the bar has to reach its end.
        if (stored % step == 0 || stored == total) {
            j_d->setValue(stored);
            // storeRecruits() reports before it commits, so the transaction is still open here.
            // The bar can repaint, but clicks and keys wait, and no second run can start in
            // between.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    });
    // Comes before the outcome is looked at, so the window is usable again after a failure as well
    // as after success.
    setEnabled(true);
    j_d->setVisible(false);
    // Storing is all or nothing, which is why one sentence can say that none of the people drawn
    // were saved. The window then closes instead of staying open with its old lists.
    if (!outcome.done()) {
        stop(this, db::Sqlca::ErrorTitle, outcome.refusal + QStringLiteral("\n本次随机选聘的人员均未保存！"));
        core::closeLater(this);
        return;
    }
    platform::messageBox(app().sys_ts, recruitedMessage(int(people.size())), platform::Icon::Information, platform::Buttons::Ok, 1,
                         this);
    // Reads the tally again so that it includes the rows just stored.
    m_tally->retrieve();
    // With the quotas back at 0, another click on start in quota mode is refused by checkRequest()
    // instead of drawing the same numbers a second time.
    for (int row = 1; row <= m_quotas->rowCount(); ++row) {
        m_quotas->setItem(row, u"rs_l", dw::Value::integer(0));
        m_quotas->setItem(row, u"rs_n", dw::Value::integer(0));
    }
}

} // namespace staffing
