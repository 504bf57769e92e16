/*
 * Runs the window in which a user picks an exam and a post, ticks candidates and recommends them
 * for that post. The lists, filters, ticks and writes live in one Recommendation object. This code
 * builds the widgets around its grids, turns the combo box texts into an exam id and a post code,
 * and passes the user's actions on. The constructor must create that object before the views that
 * show its grids, and open() fills the combo boxes after checking the user's right. The counters
 * are plain labels, so a handler that may change ticks ends with showCounters().
 */
#include "staffing/recommend/w_ksry_tj.h"

#include "staffing/common/Entries.h"
#include "staffing/common/Refusals.h"
#include "staffing/common/HeaderSort.h"
#include "staffing/common/Rights.h"
#include "staffing/common/StaffGrids.h"
#include "staffing/recommend/Recommendation.h"

#include "core/base/Sheet.h"
#include "core/base/w_cz.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "core/dialogs/w_px.h"
#include "platform/MessageService.h"
#include "platform/Progress.h"
#include "platform/db/Sqlca.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace staffing {

using core::app;

namespace {

// Builds a bold label for one tick counter. The text "0000" stands only until showCounters()
// writes the first number.
QLabel *counter(QWidget *parent, const QString &name, const char *colour)
{
    QLabel *l = core::makeLabel(parent, name, QStringLiteral("0000"), QStringLiteral("Arial"), 20);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
    return l;
}

QLabel *text(QWidget *parent, const QString &name, const QString &caption)
{
    return core::makeLabel(parent, name, caption, QStringLiteral("Arial"), 12);
}

} // namespace

// The data object is set first, because the Recommendation takes a reference to the grid of dw_1
// as its recommended list. The views dw_2 and dw_3 come after it, since they show the candidates
// and tally grids that it owns.
w_ksry_tj::w_ksry_tj(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("推荐工作人员"));
    core::opensAtAreaSize(this); // its lists want every row the screen holds
    setDataObject(d_gzry_tj());
    dw_1->setTitle(QStringLiteral("推荐人员一览表(不含已经审核合格的人员)"));
    dw_1->setToolTip(QStringLiteral("推荐人员表"));
    m_lists = std::make_unique<Recommendation>(*grid(), staffScope(app()));

    st_6 = text(this, QStringLiteral("st_6"), QStringLiteral("考试名称："));
    ddlb_1 = new core::uo_ddlb(this);
    ddlb_1->setObjectName(QStringLiteral("ddlb_1"));
    ddlb_1->tag = QStringLiteral("为哪项考试推荐工作人员");
    ddlb_1->setMinimumContentsLength(30);
    st_1 = text(this, QStringLiteral("st_1"), QStringLiteral("推荐岗位："));
    ddlb_2 = new core::uo_ddlb(this);
    ddlb_2->setObjectName(QStringLiteral("ddlb_2"));
    ddlb_2->tag = QStringLiteral("推荐人员从事什么岗位");
    ddlb_2->setMinimumContentsLength(14);
    uo_2 = core::uo_picbutton::make(this, QStringLiteral("uo_2"), QStringLiteral("查找(&F)"),
                                    QStringLiteral("查找符合指定条件的人员"), QStringLiteral("Find!"));
    uo_1 = core::uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("排序(&S)"),
                                    QStringLiteral("按指定规则排序"), QStringLiteral("Sort!"));

    dw_2 = new dw::GridView(this);
    dw_2->setObjectName(QStringLiteral("dw_2"));
    // The view only borrows this grid; m_lists owns it, and the destructor has to detach it again.
    dw_2->setGrid(&m_lists->candidates());
    dw_2->setTitle(QStringLiteral("候选工作人员一览表"));
    dw_2->setTitleVisible(true);
    dw_2->setToolTip(QStringLiteral("候选工作人员表"));

    uo_all = core::uo_picbutton::make(this, QStringLiteral("uo_all"), QStringLiteral("全选 "),
                                      QStringLiteral("勾选上面列表框中的所有人员"), QStringLiteral("ArrangeTables!"));
    uo_clean = core::uo_picbutton::make(this, QStringLiteral("uo_clean"), QStringLiteral("清除 "),
                                        QStringLiteral("上面列表框中的所有人员均不勾选"), QStringLiteral("Clear!"));
    st_2 = text(this, QStringLiteral("st_2"), QStringLiteral("共推荐："));
    st_zs = counter(this, QStringLiteral("st_zs"), "#ff0000");
    st_3 = text(this, QStringLiteral("st_3"), QStringLiteral("人，男："));
    st_l = counter(this, QStringLiteral("st_l"), "#ff00ff");
    st_4 = text(this, QStringLiteral("st_4"), QStringLiteral("人，女："));
    st_n = counter(this, QStringLiteral("st_n"), "#0000ff");
    st_5 = text(this, QStringLiteral("st_5"), QStringLiteral("人"));
    uo_tj = core::uo_picbutton::make(this, QStringLiteral("uo_tj"), QStringLiteral("推荐(&T)"),
                                     QStringLiteral("推荐上面列表中勾选的工作人员参与选定考试中指定岗位的工作"),
                                     QStringLiteral("tx\\ok.jpg"));

    dw_3 = new dw::GridView(this);
    dw_3->setObjectName(QStringLiteral("dw_3"));
    dw_3->setGrid(&m_lists->tally());
    dw_3->setTitle(QStringLiteral("推荐人员统计表"));
    dw_3->setTitleVisible(true);
    dw_3->setReadOnly(true);
    st_7 = text(this, QStringLiteral("st_7"), QStringLiteral("        可以在推荐岗位列中，通过下拉列表框更换人员岗位"));
    st_7->setStyleSheet(QStringLiteral("color: red;"));
    st_7->setWordWrap(true);

    cb_2->tiptext = QStringLiteral("保存推荐人员一览表");
    cb_3->tiptext = QStringLiteral("删除上表中选中的人员");

    // Exam and post; candidates; ticks and counters; recommended list with
    // its buttons beside the tally.
    auto *top = new QHBoxLayout;
    top->addWidget(st_6);
    top->addWidget(ddlb_1, 2);
    top->addWidget(st_1);
    top->addWidget(ddlb_2, 1);
    top->addStretch(1);
    top->addWidget(uo_2);
    top->addWidget(uo_1);
    auto *ticks = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(uo_all), static_cast<QWidget *>(uo_clean)})
        ticks->addWidget(w);
    for (QLabel *l : {st_2, st_zs, st_3, st_l, st_4, st_n, st_5})
        ticks->addWidget(l);
    ticks->addStretch(1);
    ticks->addWidget(uo_tj);
    // cb_6 leaves the inherited button row before it joins the row of ticks, so that only one
    // layout places it.
    buttonRow()->removeWidget(cb_6);
    ticks->addWidget(cb_6);
    // Puts the red hint directly before cb_2 in the button row, wherever that button stands, with
    // a stretch of 3 to give the wrapped text room.
    buttonRow()->insertWidget(buttonRow()->indexOf(cb_2), st_7, 3);

    // The list dw_1 leaves the window's own layout and goes into the left column. The button row
    // is moved in after it, so the buttons stay below the list they act on.
    windowLayout()->removeWidget(dw_1);
    auto *left = new QVBoxLayout;
    left->addWidget(dw_1, 1);
    moveButtonRow(left);
    // The tally is as wide as its few columns; the recommended staff take the rest.
    dw_3->setMaximumWidth(dw_3->columnsWidth());
    auto *bottom = new QHBoxLayout;
    bottom->addLayout(left, 1);
    bottom->addWidget(dw_3);
    windowLayout()->addLayout(top);
    windowLayout()->addWidget(dw_2, 1);
    windowLayout()->addLayout(ticks);
    windowLayout()->addLayout(bottom, 1);

    QWidget *order[] = {ddlb_1, ddlb_2, uo_2, uo_1, dw_2, uo_all, uo_clean, uo_tj, cb_6, dw_1, cb_3, cb_4, cb_2, dw_3};
    // Links each widget to the one before it, so the array order is the tab order: 14 entries give
    // 13 links. A new input widget needs its place in the array.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // activated is emitted only for a choice made by the user, so filling the boxes and setting
    // their index in open() reads no list. It is also emitted when the same entry is picked again,
    // which then reads that exam's lists anew.
    connect(ddlb_1, &QComboBox::activated, this, &w_ksry_tj::chooseExam);
    connect(ddlb_2, &QComboBox::activated, this, &w_ksry_tj::choosePost);
    connect(uo_all, &core::uo_picbutton::clicked, this, &w_ksry_tj::tickAll);
    connect(uo_clean, &core::uo_picbutton::clicked, this, &w_ksry_tj::untickAll);
    connect(uo_tj, &core::uo_picbutton::clicked, this, &w_ksry_tj::recommend);
    connect(uo_2, &core::uo_picbutton::clicked, this, &w_ksry_tj::find);
    connect(uo_1, &core::uo_picbutton::clicked, this, &w_ksry_tj::sortByDialog);
    // A tick typed in the candidates moves the counters once the grid holds it.
    connect(&m_lists->candidates(), &dw::Grid::edited, this, [this] { showCounters(); });
    connect(dw_2, &dw::GridView::clicked, this,
            [this](int, const QString &object) { sortOnHeader(m_lists->candidates(), object); });
    connect(dw_3, &dw::GridView::clicked, this,
            [this](int, const QString &object) { sortOnHeader(m_lists->tally(), object); });
}

// The views are children of the window and are deleted by the QWidget destructor, after the member
// m_lists and its grids are gone. Detaching here keeps them from holding pointers to destroyed
// grids.
w_ksry_tj::~w_ksry_tj()
{
    dw_2->setGrid(nullptr);
    dw_3->setGrid(nullptr);
}

// Checks the right first, then loads the exams and posts; a refusal or a failed load closes the
// window and leaves the rest undone.
void w_ksry_tj::open()
{
    if (!mayRecommend(app())) {
        refuseAndClose(this, QStringLiteral("请先以考试管理机构或学校(单位)的用户登录，再推荐工作人员！"));
        return;
    }
    ddlb_1->clear();
    ddlb_2->clear();
    db::Sqlca &sqlca = grid()->sqlca();
    ExamQuery exams;
    // An authority user who is not an administrator gets the exam query limited to the own
    // department; for other users no department is set here.
    if (app().isAuthorityUser() && !app().isAdministrator())
        exams.department = app().cz_bh;
    const auto examEntries = loadExamEntries(sqlca, exams);
    if (!examEntries) {
        refuseAndClose(this, {});
        return;
    }
    for (const ExamEntry &e : *examEntries)
        ddlb_1->addItem(e.text, e.ksId);
    // No exam is preselected, so the lists are read only once the user picks one, and recommend()
    // stops while the box is empty.
    ddlb_1->setCurrentIndex(-1);
    const auto posts = loadPostEntries(sqlca, false);
    if (!posts) {
        refuseAndClose(this, {});
        return;
    }
    for (const PostEntry &p : *posts)
        ddlb_2->addItem(p.text, p.code);
    // The first post is preselected, so the first chooseExam() already passes a post; with no
    // posts the index stays at -1.
    ddlb_2->setCurrentIndex(posts->isEmpty() ? -1 : 0);
    showCounters();
    cb_1->setVisible(false);
    cb_5->setVisible(false);
}

// Copies the tick counters of m_lists into the labels. The total is the sum of the other two: 3
// men and 2 women show 5.
void w_ksry_tj::showCounters()
{
    st_l->setText(QString::number(m_lists->men()));
    st_n->setText(QString::number(m_lists->women()));
    st_zs->setText(QString::number(m_lists->ticked()));
}

// ---------------------------------------------------------------- exam and post

void w_ksry_tj::chooseExam()
{
    // The post goes along with the exam, so the newly read candidates are narrowed at once to the
    // post still shown in ddlb_2.
    m_lists->chooseExam(examIdOf(ddlb_1->currentText()), postCodeOf(ddlb_2->currentText()));
    showCounters();
}

void w_ksry_tj::choosePost()
{
    // Without a post text the present filter and ticks stay as they are.
    if (ddlb_2->currentText().trimmed().isEmpty())
        return;
    m_lists->choosePost(postCodeOf(ddlb_2->currentText()));
    showCounters();
}

// ---------------------------------------------------------------- ticks

void w_ksry_tj::tickAll()
{
    m_lists->tickAll();
    showCounters();
}

void w_ksry_tj::untickAll()
{
    m_lists->untickAll();
    showCounters();
}

// Takes the exam and post from the combo boxes and the people from the ticks, and stores them all
// or not at all. An early return writes nothing and leaves the lists and ticks untouched.
void w_ksry_tj::recommend()
{
    // Asked before anything else, because the rereading at the end replaces the recommended list
    // and with it the unsaved post changes and removals.
    if (x_g() == 1
        && !platform::askYesNo(app().sys_ts,
                               QStringLiteral("下面列表中的信息已经被修改，但未保存。添加新的推荐记录将使这些修改操作无效！\n"
                                              "继续添加新的推荐记录吗？"),
                               1, this))
        return;
    const int examId = examIdOf(ddlb_1->currentText());
    if (examId < 1) {
        stop(this, app().sys_ts, QStringLiteral("请先选择需要推荐工作人员的考试！"));
        ddlb_1->setFocus();
        return;
    }
    const auto people = m_lists->tickedPeople();
    if (people.isEmpty()) {
        stop(this, app().sys_ts, QStringLiteral("请先勾选准备推荐的人！"));
        dw_2->setFocus();
        return;
    }
    if (!mayRecommend(app())) {
        stop(this, app().sys_ts, QStringLiteral("您没有推荐工作人员的权限！"));
        return;
    }
    // Each person is checked again inside the transaction, so candidates read
    // for another exam cannot slip in. The save (or the search for the person
    // it refuses) is waited for: the pointer shows it until the outcome is
    // told.
    platform::BusyCursor busy;
    const db::WriteOutcome outcome =
        recommendStaff(grid()->sqlca(), m_lists->scope(), examId, postCodeOf(ddlb_2->currentText()), people);
    // Released before a message box opens, so the user does not answer it under a busy pointer.
    busy.release();
    // A refusal by the guards appears under the application's title, a busy or failed database
    // under the error title. In both cases outcome.refusal holds the text to show.
    if (outcome.result == db::WriteResult::Refused)
        stop(this, app().sys_ts, outcome.refusal);
    else if (!outcome.done())
        stop(this, db::Sqlca::ErrorTitle, outcome.refusal);
    // The lists are read again after a refusal or an error too, so that they show what the
    // database holds now, for instance when a ticked person is no longer a candidate.
    platform::BusyCursor rereading;
    m_lists->rereadAll();
    showCounters();
}

// ---------------------------------------------------------------- find and sort

void w_ksry_tj::find()
{
    core::w_cz::openModal(this);
    if (app().sx_cg != 1)
        return;
    m_lists->applyFind(app().sx_tj);
    showCounters();
}

void w_ksry_tj::sortByDialog()
{
    if (const auto criteria = core::dialogs::w_px::ask(QStringLiteral("d_gzry_px"), this)) {
        // Sorts only when the grid accepts the criteria. The order of rows does not affect the
        // ticks, so the counters need no refresh.
        if (m_lists->candidates().setSort(*criteria) == 1)
            m_lists->candidates().sort();
    }
}

// ---------------------------------------------------------------- save

core::WriteOutcome w_ksry_tj::writeChanges()
{
    // The right is checked again at the time of saving and comes back as a refusal, before
    // saveRecommended() takes the exam's lock.
    if (!mayRecommend(app()))
        return core::writeOutcome(core::WriteResult::Refused, QStringLiteral("您没有修改推荐人员的权限！"));
    return m_lists->saveRecommended();
}

void w_ksry_tj::cb_2_clicked()
{
    // Until an exam has been chosen the id is 0 and there is nothing to read again.
    if (m_lists->examId() == 0)
        return;
    // Reads only the tally and the candidates; the recommended list on screen is left as it is.
    m_lists->rereadCandidatesAndTally();
    // The re-read candidates come ticked: the post choice unticks them.
    if (ddlb_2->currentText().trimmed().isEmpty())
        m_lists->untickAll();
    else
        m_lists->choosePost(postCodeOf(ddlb_2->currentText()));
    showCounters();
}

} // namespace staffing
