/*
 * Lets the exam authority change the staff of a running exam by moving people between two lists:
 * the free pool (m_free, shown in dw_2) and the staff on duty (grid(), shown in dw_1). The choices
 * build on each other: chooseExam loads the pool and the sites, chooseSite loads the duty rows,
 * choosePost filters both lists. place and remove change the grids in memory only, and adjusted
 * then locks the exam and site choices. writeChanges passes both grids to saveDutyAdjustment, and
 * the choices open again once x_g is back to 0.
 */
#include "fees/adjust/w_ksry_tz.h"

#include "core/Codes.h"
#include "fees/adjust/DutyAdjustment.h"
#include "core/base/Refusal.h"
#include "fees/common/Lists.h"
#include "fees/common/Rights.h"

#include "core/base/GridLook.h"

#include "core/base/Sheet.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"
#include "platform/db/ExamLock.h"
#include "platform/db/Sqlca.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace fees {

using core::app;

namespace {

// Used when the window opens and again when it saves, so both refusals read the same.
const QString NoRight = QStringLiteral("只有考试管理机构的用户才能调整考试工作人员！");

// Ends before WHERE and ORDER BY so that d_ksry_ap and chooseExam can each add their own. Two unit
// codes come back: gzdw is the person's own unit from t_gzry, gzdwdm the one stored in the pool
// row. The inner join leaves out pool rows without a person.
const QString FreeColumns = QStringLiteral(
    "SELECT t_ksry_tj.ks_id, t_ksry_tj.xh, t_gzry.xm, t_gzry.xbdm, t_gzry.gzdwdm AS gzdw, t_ksry_tj.gzdwdm, "
    "t_ksry_tj.gzgwdm, t_ksry_tj.fz, t_ksry_tj.y_e_s FROM t_ksry_tj INNER JOIN t_gzry ON t_ksry_tj.xh = t_gzry.xh");
const QString DutyColumns = QStringLiteral(
    "SELECT t_ksry.ks_id, t_ksry.gzdwdm, t_ksry.gzzt, t_ksry.gzgwdm, t_ksry.fz, t_ksry.y_e_s, t_ksry.xh, t_gzry.xm, "
    "t_gzry.xbdm, t_gzdw.gzdwmc FROM t_ksry INNER JOIN t_gzry ON t_ksry.xh = t_gzry.xh "
    "INNER JOIN t_gzdw ON t_gzry.gzdwdm = t_gzdw.gzdwdm");
// Starts with a blank because it is appended directly to a WHERE clause. After the exam it names
// the same columns as the sort in choosePost.
const QString DutyOrder = QStringLiteral(" ORDER BY t_ksry.ks_id, t_ksry.gzgwdm, t_ksry.fz, t_ksry.y_e_s, t_ksry.gzzt, t_ksry.xh");

// Each pair is the text shown and the code stored. The counts of men and women in d_ksry_ap test
// the same codes '1' and '2'.
std::vector<dw::CodeEntry> sexes()
{
    return {{QStringLiteral("男"), QStringLiteral("1")}, {QStringLiteral("女"), QStringLiteral("2")}};
}

} // namespace

// The columns taken from t_gzry are not marked updatable, because the update goes to t_ksry_tj
// alone. The hidden columns are still needed: choosePost filters this list by gzgwdm, and ks_id
// forms the key together with xh.
dw::GridDef d_ksry_ap()
{
    using namespace core::dddw;
    dw::GridDef d;
    d.name = QStringLiteral("d_ksry_ap");
    d.select = FreeColumns + QStringLiteral(" ORDER BY t_ksry_tj.ks_id, t_ksry_tj.xh");
    d.columns = {
        dw::number(QStringLiteral("ks_id")).tip(QStringLiteral("可以参与的考试项目"))
            .dropDown(d_ksjh_lb(), QStringLiteral("ks_id"), QStringLiteral("ksmc")).key().readOnly().hidden(),
        dw::number(QStringLiteral("xh")).header(QStringLiteral("编号")).tip(QStringLiteral("人员编号"))
            .displayFormat(QStringLiteral("#####0")).key().readOnly(),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")).readOnly().fitRowsWithinView(),
        dw::text(QStringLiteral("xbdm"), 1).header(QStringLiteral("性别")).codeTable(sexes()).readOnly(),
        dw::text(QStringLiteral("gzdw"), 12).header(QStringLiteral("工作单位")).tip(QStringLiteral("所属的工作单位"))
            .dropDown(d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")).readOnly().fitRowsWithinView(),
        dw::text(QStringLiteral("gzdwdm"), 12).tip(QStringLiteral("工作的考点名称"))
            .dropDown(d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")).readOnly().updatable().hidden(),
        dw::text(QStringLiteral("gzgwdm"), 2).tip(QStringLiteral("从事哪个岗位的工作"))
            .dropDown(d_gwdm_lb(), QStringLiteral("gzgwdm"), QStringLiteral("gzgwmc")).readOnly().updatable().hidden(),
        dw::number(QStringLiteral("fz")).tip(QStringLiteral("监考员分组")).displayFormat(QStringLiteral("###0"))
            .readOnly().updatable().hidden(),
        dw::number(QStringLiteral("y_e_s")).tip(QStringLiteral("监考员顺序(甲，乙，丙)")).readOnly().updatable().hidden(),
    };
    // The sums turn each row into 1 or 0 by its sex code. With ten rows, six of code '1' and three
    // of code '2', the line reads 10, 6 and 3; a row with some other code counts only in the
    // total.
    d.summary = {
        dw::summary(QStringLiteral("hj"), QStringLiteral("count(xh for all)")).under(QStringLiteral("xh"))
            .label(QStringLiteral("合计：")),
        dw::summary(QStringLiteral("nan"), QStringLiteral("sum(if(xbdm='1',1,0) for all)")).under(QStringLiteral("xm"))
            .label(QStringLiteral("男：")),
        dw::summary(QStringLiteral("nv"), QStringLiteral("sum(if(xbdm='2',1,0) for all)")).under(QStringLiteral("gzdw"))
            .label(QStringLiteral("女：")),
    };
    core::standardLook(d);
    d.update = {QStringLiteral("t_ksry_tj"), dw::WhereMode::KeyAndUpdatable};
    return d;
}

// gzzt is the one column that is not read-only, so the duty state is all a user can edit here.
// Group, position, post and site are updatable as well, because place sets them by code and they
// must reach t_ksry. Name, sex and unit name come from joined tables and are for display only.
dw::GridDef d_ksry_zt()
{
    using namespace core::dddw;
    dw::GridDef d;
    d.name = QStringLiteral("d_ksry_zt");
    d.select = DutyColumns + QStringLiteral(" ORDER BY t_ksry.ks_id, t_ksry.gzgwdm, t_ksry.xh");
    d.columns = {
        dw::number(QStringLiteral("ks_id")).dropDown(d_ksjh_lb(), QStringLiteral("ks_id"), QStringLiteral("ksmc"))
            .key().readOnly().hidden(),
        dw::text(QStringLiteral("gzdwdm"), 12).dropDown(d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc"))
            .readOnly().updatable().hidden(),
        dw::text(QStringLiteral("gzzt"), 1).header(QStringLiteral("工作状态")).tip(QStringLiteral("设定目前的工作状态"))
            .dropDown(d_gzzt_lb(), QStringLiteral("gzzt"), QStringLiteral("dmsm"))
            .colors(QStringLiteral("if(currentrow()=getrow(),16777215,255)")).updatable(),
        dw::text(QStringLiteral("gzgwdm"), 2).header(QStringLiteral("工作岗位")).tip(QStringLiteral("工作岗位名称"))
            .dropDown(d_gwdm_lb(), QStringLiteral("gzgwdm"), QStringLiteral("gzgwmc")).readOnly().updatable()
            .headingOver(3, QStringLiteral("工作岗位")),
        dw::number(QStringLiteral("fz")).tip(QStringLiteral("监考员组别")).displayFormat(QStringLiteral("###"))
            .readOnly().updatable(),
        dw::number(QStringLiteral("y_e_s")).tip(QStringLiteral("监考员位置"))
            .codeTable(positionCodes())
            .readOnly().updatable(),
        dw::number(QStringLiteral("xh")).header(QStringLiteral("编号")).tip(QStringLiteral("人员编号"))
            .displayFormat(QStringLiteral("######0")).key().readOnly(),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")).readOnly(),
        dw::text(QStringLiteral("xbdm"), 1).header(QStringLiteral("性别")).codeTable(sexes()).readOnly(),
        dw::text(QStringLiteral("gzdwmc"), 50).header(QStringLiteral("工作单位")).tip(QStringLiteral("所属的学校(单位)"))
            .readOnly(),
    };
    // The stopped staff are counted as the total less the rows of state '0': twelve rows with nine
    // of state '0' give 3. No single stop code is named, so a further code would be counted
    // without a change here.
    d.summary = {
        dw::summary(QStringLiteral("hj"), QStringLiteral("count(xh for all)")).under(QStringLiteral("xh"))
            .label(QStringLiteral("合计：")),
        dw::summary(QStringLiteral("zc"), QStringLiteral("sum(if(gzzt='0',1,0) for all)")).under(QStringLiteral("xm"))
            .label(QStringLiteral("正常：")),
        dw::summary(QStringLiteral("zt"), QStringLiteral("count(xh for all) - sum(if(gzzt='0',1,0) for all)"))
            .under(QStringLiteral("gzdwmc")).label(QStringLiteral("暂停履职：")).textColor(255),
    };
    core::standardLook(d);
    d.update = {QStringLiteral("t_ksry"), dw::WhereMode::KeyAndUpdatable};
    return d;
}

// Builds both lists and their controls but reads no data; open and the choose methods do that. The
// on-duty list is the base window's own grid, whereas the free list is a second grid owned by this
// window.
w_ksry_tz::w_ksry_tz(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("考试中途人员替换和增减"));
    core::opensAtAreaSize(this);
    setDataObject(d_ksry_zt());
    dw_1->setTitle(QStringLiteral("考试工作人员工作状态一览表"));
    dw_1->setTitleVisible(true);
    m_free = std::make_unique<dw::Grid>(d_ksry_ap());
    // The free list works on the same database connection as the on-duty list. saveDutyAdjustment
    // opens one unit of work on that connection and writes both lists in it, so separate
    // connections would break the joint commit.
    m_free->setTransObject(&grid()->sqlca());
    // People leave this list through place, which deletes the row by code, and never by typing.
    m_free->setReadOnly(true);

    const QString font = QStringLiteral("Arial");
    st_6 = core::makeLabel(this, QStringLiteral("st_6"), QStringLiteral("考试名称："), font, 12);
    ddlb_1 = core::uo_ddlb::make(this, QStringLiteral("ddlb_1"), QStringLiteral("选择考试项目"), 28);
    st_1 = core::makeLabel(this, QStringLiteral("st_1"), QStringLiteral("考点名称："), font, 12);
    ddlb_2 = core::uo_ddlb::make(this, QStringLiteral("ddlb_2"), QStringLiteral("选择考点"), 24);
    st_2 = core::makeLabel(this, QStringLiteral("st_2"), QStringLiteral("工作岗位："), font, 12);
    ddlb_3 = core::uo_ddlb::make(this, QStringLiteral("ddlb_3"), QStringLiteral("选择岗位"), 12);
    dw_2 = new dw::GridView(this);
    dw_2->setObjectName(QStringLiteral("dw_2"));
    dw_2->setGrid(m_free.get());
    dw_2->setTitle(QStringLiteral("空闲人员一览表"));
    dw_2->setTitleVisible(true);
    dw_2->setReadOnly(true);
    uo_1 = core::uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("调配(&D)"),
                                    QStringLiteral("将左边列表中选中的人员调配到现在的考点"), QStringLiteral("Next!"));
    uo_2 = core::uo_picbutton::make(this, QStringLiteral("uo_2"), QStringLiteral("删除(&D)"),
                                    QStringLiteral("删除右边列表中选中的记录(该名工作人员未开始履职的情况下可以删除)"),
                                    QStringLiteral("tx\\del.jpg"));
    cb_2->tiptext = QStringLiteral("保存对考试工作人员的调整");

    // Lists above; the free list, a column of buttons and the on-duty list below.
    auto *top = new QHBoxLayout;
    // The casts give the list one element type, since labels and drop-downs are different pointer
    // types.
    for (QWidget *w : {static_cast<QWidget *>(st_6), static_cast<QWidget *>(ddlb_1), static_cast<QWidget *>(st_1),
                       static_cast<QWidget *>(ddlb_2), static_cast<QWidget *>(st_2), static_cast<QWidget *>(ddlb_3)})
        top->addWidget(w);
    top->addStretch(1);
    // The base window has already placed dw_1 and a row of buttons. Both are taken out of its
    // layout first, so that the list and the buttons still wanted can be set into the new
    // arrangement.
    windowLayout()->removeWidget(dw_1);
    removeButtonRow();
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(uo_1);
    buttons->addWidget(uo_2);
    buttons->addStretch(1);
    for (QWidget *b : {cb_4, cb_2, cb_6})
        buttons->addWidget(b);
    // These three inherited buttons get no place in the new layout, so they are hidden; otherwise
    // they would lie loose over the window.
    for (QWidget *b : {cb_1, cb_3, cb_5})
        b->setVisible(false);
    auto *middle = new QHBoxLayout;
    middle->addWidget(dw_2, 2);
    middle->addLayout(buttons);
    middle->addWidget(dw_1, 3);
    windowLayout()->addLayout(top);
    windowLayout()->addLayout(middle, 1);

    // The focus follows the order of work: exam, site, post, free list, the two move buttons,
    // on-duty list, then the remaining buttons. The loop starts at 1 because each step links a
    // control to the one before it.
    QWidget *order[] = {ddlb_1, ddlb_2, ddlb_3, dw_2, uo_1, uo_2, dw_1, cb_4, cb_2, cb_6};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // activated is emitted for a user's choice only, not when code changes the index. chooseExam
    // can therefore clear and refill ddlb_2 without setting off chooseSite halfway through.
    connect(ddlb_1, &QComboBox::activated, this, &w_ksry_tz::chooseExam);
    connect(ddlb_2, &QComboBox::activated, this, &w_ksry_tz::chooseSite);
    connect(ddlb_3, &QComboBox::activated, this, &w_ksry_tz::choosePost);
    connect(uo_1, &core::uo_picbutton::clicked, this, &w_ksry_tz::place);
    connect(uo_2, &core::uo_picbutton::clicked, this, &w_ksry_tz::remove);
    core::sortByHeaderClicks(dw_2);
}

w_ksry_tz::~w_ksry_tz()
{
    // dw_2 is a child widget, deleted by the QWidget destructor after the members of this class
    // are gone. Without this line it would still point to the grid that m_free has already
    // destroyed.
    dw_2->setGrid(nullptr);
}

// Only shows the message; the caller has to return by itself to stop the action.
void w_ksry_tz::stop(const QString &text)
{
    platform::messageBox(app().sys_ts, text, platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
}

// Shows the database error before asking for the window to close. Callers return right after it,
// so that nothing goes on with lists that were only partly loaded.
void w_ksry_tz::failAndClose()
{
    core::showDbFailure(this, grid()->sqlca());
    core::closeLater(this);
}

void w_ksry_tz::open()
{
    // Switched off before the first check, so that each early return below leaves them off.
    // chooseSite turns on the refresh button, the placing button and the post list.
    for (QWidget *w : {static_cast<QWidget *>(uo_1), static_cast<QWidget *>(cb_2), static_cast<QWidget *>(cb_4),
                       static_cast<QWidget *>(ddlb_3)})
        w->setEnabled(false);
    if (!mayAdjustDuty(app())) {
        core::refuseAndClose(this, NoRight);
        return;
    }
    db::Sqlca &sqlca = grid()->sqlca();
    // A user with the administrator code passes no department; every other user passes their own
    // code.
    const std::optional<QString> department =
        app().cz_bh == core::AdministratorCode ? std::nullopt : std::optional<QString>(app().cz_bh);
    const auto exams = publishedExams(sqlca, department);
    if (!exams) {
        failAndClose();
        return;
    }
    ddlb_1->clear();
    ddlb_1->addItems(*exams);
    // Adding entries to an empty drop-down selects the first one. The index -1 takes that back, so
    // no exam looks chosen before chooseExam has run for it.
    ddlb_1->setCurrentIndex(-1);
    // Post '00' is kept out of the list, so nobody can be placed in it from this window.
    const auto posts = loadEntries(sqlca, QStringLiteral("SELECT gzgwdm, gzgwmc FROM t_gzgw WHERE gzgwdm <> '00' "
                                                         "ORDER BY gzgwdm"));
    if (!posts) {
        failAndClose();
        return;
    }
    ddlb_3->clear();
    ddlb_3->addItems(*posts);
    // Unlike the exam, the post starts on its first entry, because chooseSite filters by the
    // current post as soon as a site is chosen.
    ddlb_3->setCurrentIndex(posts->isEmpty() ? -1 : 0);
}

// ---------------------------------------------------------------- exam, site, post

void w_ksry_tz::chooseExam()
{
    const int examId = examIdOf(ddlb_1->currentText());
    db::Sqlca &sqlca = grid()->sqlca();
    // Must come before the pool is read: it deletes the pool rows of people who are already on
    // duty, who would otherwise be offered again. It commits on its own, so the deletion stays
    // even if the user saves nothing.
    if (dropOnDutyFromPool(sqlca, examId).result != core::WriteResult::Done) {
        failAndClose();
        return;
    }
    ddlb_2->clear();
    const auto sites = examSites(sqlca, examId);
    if (!sites) {
        failAndClose();
        return;
    }
    ddlb_2->addItems(*sites);
    ddlb_2->setCurrentIndex(-1);

    // Replaces the select of d_ksry_ap by one limited to the chosen exam and to pool rows with a
    // short site code. The test is built by the connection's SQL helper, and the exam id is bound
    // to the one placeholder.
    m_free->setSelect(FreeColumns + QStringLiteral(" WHERE t_ksry_tj.ks_id = ? AND ")
                          + sqlca.sql().isShortCode(QStringLiteral("t_ksry_tj.gzdwdm"))
                          + QStringLiteral(" ORDER BY t_ksry_tj.ks_id, gzdw, t_ksry_tj.xh"),
                      {examId});
    // The condition is false for each row, so the pool is loaded but stays out of view. choosePost
    // later replaces the filter and brings up the people of the chosen post without another query.
    m_free->setFilter(QStringLiteral("1>2"));
    m_free->retrieve();
    // The on-duty list may still hold rows of the exam chosen before. They are hidden here and
    // replaced when a site is chosen.
    grid()->setFilter(QStringLiteral("1>2"));
    grid()->filter();
    // A newly chosen exam starts with no pending changes.
    set_x_g(0);
    // Placing, refreshing and choosing a post all need a site, and the site list has just been
    // emptied.
    for (QWidget *w : {static_cast<QWidget *>(cb_4), static_cast<QWidget *>(uo_1), static_cast<QWidget *>(ddlb_3)})
        w->setEnabled(false);
}

// Loads all posts of the chosen site at once and leaves it to choosePost to show one of them. The
// controls are enabled last, when both lists match the site.
void w_ksry_tz::chooseSite()
{
    const int examId = examIdOf(ddlb_1->currentText());
    const QString site = siteCodeOf(ddlb_2->currentText());
    // An edit left open in the list belongs to rows that are about to go;
    // the list opens on the staff number, which takes no typing.
    dw_1->dropEdit();
    grid()->setColumn(u"xh");
    grid()->setSelect(DutyColumns + QStringLiteral(" WHERE t_ksry.ks_id = ? AND t_ksry.gzdwdm = ?") + DutyOrder,
                      {examId, site});
    // Set before retrieve so that the rows arrive already limited to the current post.
    grid()->setFilter(QStringLiteral("gzgwdm=") + quotedCode(codeOf(ddlb_3->currentText())));
    grid()->retrieve();
    choosePost();
    for (QWidget *w : {static_cast<QWidget *>(cb_4), static_cast<QWidget *>(uo_1), static_cast<QWidget *>(ddlb_3)})
        w->setEnabled(true);
}

// Shows one post in both lists by filtering alone, with no new query. That is why people placed or
// removed but not yet saved survive a change of post.
void w_ksry_tz::choosePost()
{
    const QString post = codeOf(ddlb_3->currentText());
    // Takes over a value still being edited before the filter can move its row out of view; only
    // then is the editor dropped.
    grid()->acceptText();
    dw_1->dropEdit();
    // This flag sets the layout here and later decides in place whether a person replaces somebody
    // or is simply added.
    m_invigilators = post == InvigilatorPost;
    dw_1->setColumnVisible(QStringLiteral("fz"), m_invigilators);
    dw_1->setColumnVisible(QStringLiteral("y_e_s"), m_invigilators);
    dw_1->setColumnWidth(QStringLiteral("gzgwdm"), m_invigilators ? PostNarrow : PostWide);
    grid()->setFilter(QStringLiteral("gzgwdm=") + quotedCode(post));
    grid()->filter();
    m_free->setFilter(QStringLiteral("gzgwdm=") + quotedCode(post));
    m_free->filter();
    // Group and position come before the state, so a stopped invigilator and the replacement, who
    // share both, stand next to each other.
    grid()->setSort(QStringLiteral("gzgwdm A,fz A,y_e_s A,gzzt A,xh A"));
    grid()->sort();
    dw_1->dropEdit(); // opened on a row the new order moved
}

// An edited duty state belongs to the loaded exam and site, so neither may change until the edit
// is saved or refreshed. The post stays open to choice, since switching it only filters.
int w_ksry_tz::dw_1_itemchanged(int, const QString &, const QString &)
{
    ddlb_1->setEnabled(false);
    ddlb_2->setEnabled(false);
    return 0;
}

// The common end of place and remove, which change the grids by code. It marks the changes as
// pending and keeps the exam and site fixed, because writeChanges takes the exam id from ddlb_1.
void w_ksry_tz::adjusted()
{
    set_x_g(1);
    ddlb_1->setEnabled(false);
    ddlb_2->setEnabled(false);
}

// ---------------------------------------------------------------- replace, add, remove

void w_ksry_tz::place()
{
    if (ddlb_2->currentText().trimmed().isEmpty()) {
        stop(QStringLiteral("请先选择需要调整工作人员的考点！"));
        ddlb_2->setFocus();
        return;
    }
    // Rows count from 1, so anything outside 1 to rowCount means that no person is selected, for
    // instance when the filter left the list empty.
    const int freeRow = m_free->currentRow();
    if (freeRow < 1 || freeRow > m_free->rowCount()) {
        stop(QStringLiteral("请先选择可供调配的人员！"));
        return;
    }
    dw::Grid &duty = *grid();
    const int examId = examIdOf(ddlb_1->currentText());
    {
        // An early answer for the user only. The month may still be computed before the save, so
        // saveDutyAdjustment asks again under the exam's lock.
        const auto taxed = examTaxed(duty.sqlca(), examId);
        if (!taxed) {
            duty.sqlca().showError(this);
            return;
        }
        if (*taxed) {
            stop(AdjustTaxedExam);
            return;
        }
    }
    const QString site = siteCodeOf(ddlb_2->currentText());
    const QString post = codeOf(ddlb_3->currentText());
    const qint64 xh = m_free->itemInteger(freeRow, u"xh");

    // An invigilator takes over the place of one particular stopped person, including group and
    // position. Staff of other posts are just added, with no group or position set.
    if (m_invigilators) {
        const int stopped = duty.currentRow();
        if (stopped < 1 || stopped > duty.rowCount()) {
            stop(QStringLiteral("请先在右边列表中选择需要替换的监考员！"));
            return;
        }
        // The person to be replaced must first be given another duty state in the list.
        if (duty.itemText(stopped, u"gzzt") == core::duty::OnDuty) {
            stop(QStringLiteral("这名监考员还在正常履职，无需替换！"));
            return;
        }
        // Both values are read before the insert, the filter and the sort, after which the row
        // number in stopped may belong to somebody else.
        const dw::Value group = duty.item(stopped, u"fz");
        const dw::Value position = duty.item(stopped, u"y_e_s");
        const int row = duty.insertRow(0);
        duty.setItem(row, u"ks_id", QVariant(examId));
        duty.setItem(row, u"gzdwdm", QVariant(site));
        db::Sqlca &sqlca = duty.sqlca();
        // The free list holds only the code of the person's unit, but the on-duty list shows its
        // name.
        const auto name = sqlca.scalar(QStringLiteral("SELECT gzdwmc FROM t_gzdw WHERE gzdwdm = ?"),
                                       {m_free->itemText(freeRow, u"gzdw")});
        if (sqlca.sqlcode < 0) {
            sqlca.showError(this);
            QPointer<w_ksry_tz> self(this);
            // Closing can destroy this window, so the guarded pointer is tested before a member is
            // touched again. The placing goes on, with an empty unit name, only if the window did
            // not close and still exists.
            if (core::closeWindow(this) || !self)
                return;
        }
        // A unit code without a row in t_gzdw leaves the name empty and does not stop the placing.
        duty.setItem(row, u"gzdwmc", QVariant(name && sqlca.sqlcode == 0 ? name->toString() : QString()));
        duty.setItem(row, u"gzgwdm", QVariant(post));
        duty.setItem(row, u"xh", QVariant(xh));
        duty.setItem(row, u"xm", QVariant(m_free->itemText(freeRow, u"xm")));
        duty.setItem(row, u"xbdm", m_free->item(freeRow, u"xbdm"));
        duty.setItem(row, u"fz", group);
        duty.setItem(row, u"y_e_s", position);
        duty.setItem(row, u"gzzt", QVariant(QStringLiteral("0")));
        duty.filter();
        duty.sort();
        dw_1->dropEdit();
        // The sort has moved the new row, so its old number is of no use. It is found by staff
        // number, with an expression such as xh=1234, and made current.
        const int found = duty.find(QStringLiteral("xh=%1").arg(xh), 1, duty.rowCount());
        if (found > 0) {
            duty.setRow(found);
            duty.scrollToRow(found);
        }
        // Comes after the last read from freeRow, which the deletion makes invalid. The row goes
        // to the grid's deleted rows, and the save then removes it from t_ksry_tj.
        m_free->deleteRow(freeRow);
    } else {
        // No sort follows in this branch, so the number returned by insertRow still fits when the
        // row is made current below.
        const int row = duty.insertRow(0);
        duty.setItem(row, u"ks_id", QVariant(examId));
        duty.setItem(row, u"gzdwdm", QVariant(site));
        duty.setItem(row, u"gzgwdm", QVariant(post));
        duty.setItem(row, u"xh", QVariant(xh));
        duty.setItem(row, u"gzzt", QVariant(QStringLiteral("0")));
        duty.setItem(row, u"xm", QVariant(m_free->itemText(freeRow, u"xm")));
        m_free->deleteRow(freeRow);
        duty.setRow(row);
        duty.scrollToRow(row);
    }
    adjusted();
}

void w_ksry_tz::remove()
{
    dw::Grid &duty = *grid();
    const int row = duty.currentRow();
    if (row < 1 || row > duty.rowCount()) {
        stop(QStringLiteral("请先在右边的列表中选择需要删除的工作人员！"));
        return;
    }
    // An empty state counts as normal service, the same as OnDuty, so such a person cannot be
    // removed.
    const QString state = duty.itemText(row, u"gzzt").trimmed();
    if (state.isEmpty() || state == core::duty::OnDuty) {
        stop(QStringLiteral("该名工作人员还在正常履职，不允许删除！"));
        return;
    }
    // choosePost shows the group column for the invigilator post only, so its visibility tells
    // which rule applies.
    if (dw_1->isColumnVisible(QStringLiteral("fz"))) {
        // An invigilator leaves only when another shown row of the same group
        // and position serves normally in the place.
        const dw::Value group = duty.item(row, u"fz");
        const dw::Value position = duty.item(row, u"y_e_s");
        bool held = false;
        // A row without a group or position can have no match, so held stays false and the removal
        // is refused.
        if (!group.isNull() && !position.isNull()) {
            const qint64 g = duty.itemInteger(row, u"fz");
            const qint64 p = duty.itemInteger(row, u"y_e_s");
            for (int r = 1; r <= duty.rowCount() && !held; ++r) {
                if (r == row || duty.item(r, u"fz").isNull() || duty.item(r, u"y_e_s").isNull())
                    continue;
                const QString s = duty.itemText(r, u"gzzt").trimmed();
                // Example: the stopped person has group 3, position 1. Another row with 3 and 1
                // and an empty or normal state sets held and ends the loop; a row with 3 and 2, or
                // one that is stopped too, does not.
                held = duty.itemInteger(r, u"fz") == g && duty.itemInteger(r, u"y_e_s") == p
                       && (s.isEmpty() || s == core::duty::OnDuty);
            }
        }
        if (!held) {
            stop(QStringLiteral("还没有安排替换该名监考员的人，不允许删除！"));
            return;
        }
    }
    // A row already stored keeps its audited or paid fee.
    const dw::RowStatus status = duty.rowStatus(row);
    // A row placed since the last save has no fee in the database, so it needs no query.
    if (status != dw::RowStatus::New && status != dw::RowStatus::NewModified) {
        db::Sqlca &sqlca = duty.sqlca();
        // The on-duty list does not carry the fee state, so it is read from the database.
        // saveDutyAdjustment reads it again under the lock, as it may change before the save.
        const auto fee = storedFeeState(sqlca, duty.item(row, u"ks_id").toVariant(), duty.item(row, u"xh").toVariant());
        if (!fee) {
            sqlca.showError(this);
            return;
        }
        const QString refusal = paidFeeRefusal(*fee, duty.itemInteger(row, u"xh"), duty.itemText(row, u"xm"));
        if (!refusal.isEmpty()) {
            stop(refusal);
            return;
        }
    }
    // The row moves to the grid's deleted rows and leaves t_ksry only with the save.
    duty.deleteRow(row);
    adjusted();
}

// ---------------------------------------------------------------- save and refresh

core::WriteOutcome w_ksry_tz::writeChanges()
{
    // The right is tested again at the moment of writing, not just when the window opened.
    if (!mayAdjustDuty(app()))
        return core::writeOutcome(core::WriteResult::Refused, NoRight);
    // The exam id can be taken from the drop-down because adjusted locked it when the first person
    // was placed or removed.
    return saveDutyAdjustment(*grid(), *m_free, examIdOf(ddlb_1->currentText()));
}

void w_ksry_tz::cb_2_clicked()
{
    // Tests the change mark itself: only at 0 is nothing left to save, and only then may another
    // exam or site be chosen.
    if (x_g() != 0)
        return; // the changes stay pending, and so does the lock of the lists
    ddlb_1->setEnabled(true);
    ddlb_2->setEnabled(true);
}

void w_ksry_tz::cb_4_clicked(int)
{
    if (x_g() != 0)
        return;
    // The pool is read again together with the on-duty list. Otherwise a person placed but not
    // saved would be missing from both lists after the refresh. The select and the filter set
    // earlier stay in force.
    m_free->retrieve();
    ddlb_1->setEnabled(true);
    ddlb_2->setEnabled(true);
}

} // namespace fees
