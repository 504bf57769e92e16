/*
 * Runs the room-draw window, where the operator narrows down from exam to site to session and each
 * choice resets the controls below it. DrawSite holds the data and carries out draws and clears;
 * the window shows its grids without owning them and turns its outcomes into messages, button
 * states and the shared app().cqfs. The grid behind groups() can change with a choice, so handlers
 * detach dw_2 first and let showGroups attach it again. A database error while loading a choice
 * closes the window.
 */
#include "draw/room/w_jky_cq.h"

#include "draw/common/DisplayRequest.h"
#include "draw/marks/SessionMarks.h"
#include "draw/participation/Participation.h"
#include "draw/participation/Rights.h"
#include "draw/room/DrawSite.h"
#include "draw/room/Rights.h"
#include "draw/sheet/Sheet.h"

#include "core/base/Sheet.h"
#include "core/base/w_base_logic.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_editmask.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"
#include "platform/db/Sqlca.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace draw {

using core::app;
using room::DrawSite;

namespace {

void say(QWidget *w, const QString &text, platform::Icon icon = platform::Icon::StopSign)
{
    platform::messageBox(app().sys_ts, text, icon, platform::Buttons::Ok, 1, w);
}

void showDatabaseError(QWidget *w, const QString &error)
{
    // An empty text means the grid has already shown the error, so no second box appears.
    if (!error.isEmpty())
        platform::messageBox(db::Sqlca::ErrorTitle, error, platform::Icon::StopSign, platform::Buttons::Ok, 1, w);
}

} // namespace

w_jky_cq::w_jky_cq(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("监考员抽签定考场"));
    core::opensAtAreaSize(this);
    setDataObject(d_jky_cqjl());
    dw_1->setTitle(QStringLiteral("监考员抽签记载表"));
    dw_1->setVisible(false);
    // DrawSite keeps a reference to this grid, so the grid gets its definition first and has to
    // outlive m_site.
    m_site = std::make_unique<DrawSite>(*grid());

    const QString arial = QStringLiteral("Arial");
    st_6 = core::makeLabel(this, QStringLiteral("st_6"), QStringLiteral("考试名称："), arial, 12);
    ddlb_1 = core::uo_ddlb::make(this, QStringLiteral("ddlb_1"), QStringLiteral("选择考试项目"), 30);
    st_1 = core::makeLabel(this, QStringLiteral("st_1"), QStringLiteral("考点名称："), arial, 12);
    ddlb_2 = core::uo_ddlb::make(this, QStringLiteral("ddlb_2"), QStringLiteral("选择考点"), 30);
    uo_1 = core::uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("开始抽签"),
                                    QStringLiteral("抽签确定这一场各组监考员监考的考场"));
    uo_6 = core::uo_picbutton::make(this, QStringLiteral("uo_6"), QStringLiteral("查看本场"),
                                    QStringLiteral("全屏显示这一场各组监考员监考的考场"));
    dw_2 = new dw::GridView(this);
    dw_2->setObjectName(QStringLiteral("dw_2"));
    dw_2->setTitle(QStringLiteral("监考员抽签登记表"));
    dw_2->setTitleVisible(true);
    uo_21 = core::uo_picbutton::make(this, QStringLiteral("uo_21"), QStringLiteral("查看全部"),
                                     QStringLiteral("查看全部的抽签结果"));
    uo_22 = core::uo_picbutton::make(
        this, QStringLiteral("uo_22"), QStringLiteral("清除抽签"),
        QStringLiteral("考区或发布考试的学校(单位)清除这一场至最后一场的抽签结果，考点可以重新抽签"));
    uo_32 = core::uo_picbutton::make(this, QStringLiteral("uo_32"), QStringLiteral("打印抽签表"),
                                     QStringLiteral("打印抽签结果汇总表"));
    dw_3 = new dw::GridView(this);
    dw_3->setObjectName(QStringLiteral("dw_3"));
    dw_3->setGrid(&m_site->sheet());
    dw_3->setVisible(false);
    st_13 = core::makeLabel(this, QStringLiteral("st_13"), QStringLiteral("抽签方式："), arial, 12);
    ddlb_3 = core::uo_ddlb::make(this, QStringLiteral("ddlb_3"), QStringLiteral("选择抽签方式"), 30);
    // The order and the leading digit both carry meaning: startDraw reads the digit, while other
    // code selects method n at index n - 1. A new or moved entry has to keep the two in step.
    ddlb_3->addItem(QStringLiteral("1-第1考场抽签，后续考场顺序安排"));
    ddlb_3->addItem(QStringLiteral("2-所有考场全部随机抽签"));
    st_14 = core::makeLabel(this, QStringLiteral("st_14"), QStringLiteral("考试场次："), arial, 12);
    ddlb_4 = core::uo_ddlb::make(this, QStringLiteral("ddlb_4"), QStringLiteral("选择考试场次"), 6);
    ddlb_4->setEnabled(false);
    st_2 = core::makeLabel(this, QStringLiteral("st_2"), QStringLiteral("考场数量："), arial, 12);
    st_kc = core::makeLabel(this, QStringLiteral("st_kc"), QStringLiteral("0"), arial, 12);
    QFont bold = st_kc->font();
    bold.setBold(true);
    st_kc->setFont(bold);
    uo_2 = core::uo_picbutton::make(this, QStringLiteral("uo_2"), QStringLiteral("导出本场"),
                                    QStringLiteral("导出本场的抽签结果"));
    uo_3 = core::uo_picbutton::make(this, QStringLiteral("uo_3"), QStringLiteral("导出全部"),
                                    QStringLiteral("导出全部的抽签结果"));
    st_3 = core::makeLabel(this, QStringLiteral("st_3"), QStringLiteral("起始考场号："), arial, 12);
    em_1 = new core::uo_editmask(this);
    em_1->setObjectName(QStringLiteral("em_1"));
    em_1->setMask(QStringLiteral("###0"));
    em_1->setSpin(true);
    em_1->setIncrement(1);
    // The same bounds are applied by room::clampStartRoom through MaxStartRoom, so a change to one
    // needs a change to the other.
    em_1->setMinMax(QStringLiteral("1~990"));
    em_1->setText(QStringLiteral("1"));
    em_1->setMaximumWidth(em_1->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 60);
    for (core::uo_picbutton *b : {uo_1, uo_6, uo_21, uo_22, uo_32, uo_2, uo_3})
        b->setEnabled(false);
    st_why = core::makeLabel(this, QStringLiteral("st_why"), QString(), arial, 12);
    st_why->setStyleSheet(QStringLiteral("color: red;"));
    st_why->setWordWrap(true);
    showGroups();

    // Only the close button of the inherited ones has work here.
    for (QWidget *b : {cb_1, cb_2, cb_3, cb_4, cb_5})
        b->setVisible(false);
    windowLayout()->removeWidget(dw_1);
    removeButtonRow();
    auto *first = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{st_6, ddlb_1, st_1, ddlb_2})
        first->addWidget(w);
    first->addStretch(1);
    auto *second = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{st_13, ddlb_3, st_14, ddlb_4, st_3, em_1, st_2, st_kc})
        second->addWidget(w);
    second->addStretch(1);
    auto *buttons = new QVBoxLayout;
    for (QWidget *b : std::initializer_list<QWidget *>{uo_1, uo_22, uo_6, uo_2})
        buttons->addWidget(b);
    buttons->addSpacing(24);
    for (QWidget *b : std::initializer_list<QWidget *>{uo_21, uo_3, uo_32})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(cb_6);
    auto *middle = new QHBoxLayout;
    middle->addWidget(dw_2, 1);
    middle->addLayout(buttons);
    windowLayout()->addLayout(first);
    windowLayout()->addLayout(second);
    windowLayout()->addWidget(st_why);
    windowLayout()->addLayout(middle, 1);
    // Both views are hidden, and a Qt layout gives hidden widgets no space. dw_1 was taken out
    // above so that it can go back in below the visible rows.
    windowLayout()->addWidget(dw_1);
    windowLayout()->addWidget(dw_3);

    QWidget *order[] = {ddlb_1, ddlb_2, ddlb_3, ddlb_4, dw_2, em_1, uo_1, uo_22, uo_6, uo_2, uo_21, uo_3, uo_32, cb_6};
    // Each call links just one pair, so the chain has to be built from first to last.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Qt emits activated only for a choice made by the user, so clearing these lists or setting
    // their index in code does not run the handlers.
    connect(ddlb_1, &QComboBox::activated, this, &w_jky_cq::chooseExam);
    connect(ddlb_2, &QComboBox::activated, this, &w_jky_cq::chooseSite);
    connect(ddlb_4, &QComboBox::activated, this, &w_jky_cq::chooseSession);
    connect(dw_2, &dw::GridView::clicked, this, [this](int, const QString &object) { sortGroups(object); });
    connect(em_1, &core::uo_editmask::modified, this, &w_jky_cq::keepStartRoomInRange);
    connect(uo_1, &core::uo_picbutton::clicked, this, &w_jky_cq::startDraw);
    connect(uo_22, &core::uo_picbutton::clicked, this, &w_jky_cq::clearDraw);
    connect(uo_6, &core::uo_picbutton::clicked, this, [this] { showSession(m_site->session()); });
    connect(uo_21, &core::uo_picbutton::clicked, this, [this] { showSession(0); });
    connect(uo_2, &core::uo_picbutton::clicked, this, &w_jky_cq::exportSession);
    connect(uo_3, &core::uo_picbutton::clicked, this, &w_jky_cq::exportAll);
    connect(uo_32, &core::uo_picbutton::clicked, this, &w_jky_cq::printSheet);
}

// The views are child widgets, which the QWidget base destroys only after the members, m_site
// among them. Detaching here keeps them from holding pointers to grids that are already gone.
w_jky_cq::~w_jky_cq()
{
    dw_2->setGrid(nullptr);
    dw_3->setGrid(nullptr);
}

void w_jky_cq::failAndClose(const QString &error)
{
    showDatabaseError(this, error);
    // Closing waits for the event loop, so the handler that reported the error can still return
    // through a live window. Callers return straight after this call.
    QTimer::singleShot(0, this, [this] { core::closeWindow(this); });
}

// Has to run after each call that may switch DrawSite's current grid. The two columns are hidden
// only for a count of 2; any other value, such as the initial 0, leaves them visible.
void w_jky_cq::showGroups()
{
    dw_2->setGrid(&m_site->groups());
    dw_2->setColumnVisible(QStringLiteral("y_xh3"), m_site->invigilators() != 2);
    dw_2->setColumnVisible(QStringLiteral("y_xm3"), m_site->invigilators() != 2);
}

void w_jky_cq::setSessionButtons(bool on)
{
    for (core::uo_picbutton *b : {uo_1, uo_22, uo_6, uo_2})
        b->setEnabled(on);
    // Comes last because explainDraw reads the new state of uo_1.
    explainDraw();
}

// Names the first choice still missing, in the order exam, site, session, and only then the
// account kind. With the draw button enabled, the text stays empty and the label is hidden. It has
// to be called after each change to the button or the lists, since nothing updates it by itself.
void w_jky_cq::explainDraw()
{
    QString why;
    if (!uo_1->isEnabled()) {
        if (ddlb_1->currentIndex() < 0)
            why = QStringLiteral("请先选择考试名称、考点名称和考试场次，再开始抽签。");
        else if (ddlb_2->currentIndex() < 0)
            why = QStringLiteral("请先选择考点名称和考试场次，再开始抽签。");
        else if (room::sessionOf(ddlb_4->currentText()) < 1)
            why = QStringLiteral("请先选择考试场次，再开始抽签。");
        else if (app().isAuthorityUser())
            why = QStringLiteral("抽签由考点的用户进行；考试管理机构的用户可以查看、导出和清除抽签结果。");
    }
    st_why->setText(why);
    st_why->setVisible(!why.isEmpty());
}

void w_jky_cq::open()
{
    if (!mayOpenParticipation(app())) {
        say(this, room::OwnSiteOnlyText);
        QTimer::singleShot(0, this, [this] { core::closeWindow(this); });
        return;
    }
    const auto exams = participationExams(grid()->sqlca(), app());
    ddlb_1->clear();
    if (!exams) {
        failAndClose(grid()->sqlca().errorMessage());
        return;
    }
    for (const ListEntry &e : *exams)
        ddlb_1->addItem(e.text);
    // Qt selects the first item added to an empty combo box; -1 undoes that, so the operator has
    // to choose an exam and explainDraw can tell that none is chosen.
    ddlb_1->setCurrentIndex(-1);
    ddlb_3->setCurrentIndex(0);
    explainDraw();
}

// ---------------------------------------------------------------- choices

void w_jky_cq::chooseExam()
{
    ddlb_4->clear();
    ddlb_2->clear();
    const auto sites = participationSites(grid()->sqlca(), app(), examOf(ddlb_1->currentText()));
    if (!sites) {
        failAndClose(grid()->sqlca().errorMessage());
        return;
    }
    for (const ListEntry &e : *sites)
        ddlb_2->addItem(e.text);
    ddlb_2->setCurrentIndex(-1);
    // Nothing of the last site is left to draw, clear, view or export.
    dw_2->setGrid(nullptr);
    m_site->clearGroups();
    showGroups();
    setSessionButtons(false);
    for (core::uo_picbutton *b : {uo_21, uo_3, uo_32})
        b->setEnabled(false);
    ddlb_4->setEnabled(false);
}

void w_jky_cq::chooseSite()
{
    const QString code = siteOf(ddlb_2->currentText());
    if (ddlb_2->currentIndex() < 0 || code.isEmpty())
        return;
    if (!mayWorkOnSite(app(), code)) {
        say(this, room::OwnSiteOnlyText);
        return;
    }
    dw_2->setGrid(nullptr);
    const DrawSite::Status status = m_site->load(examOf(ddlb_1->currentText()), code);
    // Runs before the status check so that the view has a current grid again even when the load
    // failed.
    showGroups();
    if (status == DrawSite::Status::DatabaseError) {
        failAndClose(m_site->lastError());
        return;
    }
    for (core::uo_picbutton *b : {uo_21, uo_3, uo_32})
        b->setEnabled(true);
    setSessionButtons(false);
    ddlb_4->clear();
    for (int s : m_site->sessions())
        ddlb_4->addItem(room::sessionEntry(s));
    ddlb_4->setCurrentIndex(-1);
    ddlb_4->setEnabled(true);
    // setSessionButtons above ran explainDraw while ddlb_4 could still hold an entry of the
    // previous site. The list is now reset, so the explanation is worked out again.
    explainDraw();
    if (!m_site->hasSettings())
        return;
    const std::optional<int> method = m_site->storedMethod();
    app().cqfs = method.value_or(0);
    // A stored method binds the site: 2 selects index 1 and locks the list. A value beyond the
    // list locks it too but leaves the selection alone, while 0 or no value leaves the choice
    // open.
    if (method && *method > 0) {
        if (*method <= ddlb_3->count())
            ddlb_3->setCurrentIndex(*method - 1);
        ddlb_3->setEnabled(false);
    } else {
        ddlb_3->setEnabled(true);
    }
}

void w_jky_cq::chooseSession()
{
    // The number comes from the text, not the index, because the list holds only sessions with
    // rooms. With rooms in sessions 1 and 3, index 1 is session 3.
    const int session = room::sessionOf(ddlb_4->currentText());
    if (session < 1)
        return;
    dw_2->setGrid(nullptr);
    const DrawSite::Status status = m_site->chooseSession(session);
    showGroups();
    if (status == DrawSite::Status::DatabaseError) {
        failAndClose(m_site->lastError());
        return;
    }
    st_kc->setText(QString::number(m_site->rooms()));
    const bool authority = app().isAuthorityUser();
    // Drawing and clearing exclude each other by account kind, while viewing and exporting are
    // open to both. The states are only a first barrier: DrawSite::draw can still refuse the
    // operator, and clearDraw asks mayClear.
    uo_1->setEnabled(!authority);
    uo_22->setEnabled(authority);
    uo_6->setEnabled(true);
    uo_2->setEnabled(true);
    explainDraw();
}

void w_jky_cq::sortGroups(const QString &object)
{
    dw::Grid &g = m_site->groups();
    const QString criteria = core::toggledSort(object, g.sortText());
    // A null string means the click changes nothing. The order set here also affects the draw,
    // which takes groups in the grid's row order: with FirstRoomDrawn, the rows after the drawn
    // one get the following rooms.
    if (!criteria.isNull()) {
        g.setSort(criteria);
        g.sort();
    }
}

void w_jky_cq::keepStartRoomInRange()
{
    const QString kept = room::clampStartRoom(em_1->text());
    // A clamped text clamps to itself, so if setText raises modified again, the second pass
    // changes nothing and the handler cannot loop.
    if (kept != em_1->text())
        em_1->setText(kept);
}

// ---------------------------------------------------------------- draw and clear

void w_jky_cq::startDraw()
{
    // Clamps once more so that the toInt below yields 1 to 990 even if the field has not yet
    // reported its last edit.
    keepStartRoomInRange();
    const room::Method method = ddlb_3->currentText().startsWith(u'1') ? room::Method::FirstRoomDrawn
                                                                        : room::Method::AllRoomsDrawn;
    const auto random = randomSource();
    const DrawSite::DrawOutcome done = m_site->draw(app(), method, em_1->text().toInt(), *random);
    const db::WriteOutcome &outcome = done.outcome;
    switch (outcome.result) {
    case db::WriteResult::Done:
        // The method drawn with can differ from the one chosen, because a site with a stored
        // method draws by that one. The list is set to match what really happened.
        ddlb_3->setCurrentIndex(done.method - 1);
        // This draw stored the method, so it now binds the later sessions and the list is locked,
        // just as chooseSite does for a stored method.
        if (done.methodFixed) {
            app().cqfs = done.method;
            ddlb_3->setEnabled(false);
        }
        openDisplay(DisplayRequest{QString::number(m_site->ksId()), m_site->site(), m_site->session()});
        return;
    case db::WriteResult::Failed:
        // Refused marks leave the window open, since another draw may succeed; other database
        // failures close it.
        if (done.marksRefused) {
            showDatabaseError(this, outcome.refusal);
            say(this, room::FailedText);
        } else {
            failAndClose(outcome.refusal);
        }
        return;
    default:
        // Covers refused and busy outcomes. Some refusals, such as no session chosen, carry no
        // sentence and pass silently.
        if (!outcome.refusal.isEmpty())
            say(this, outcome.refusal);
        if (outcome.refused(DrawSite::DrawTooFewGroups))
            dw_2->setFocus();
        return;
    }
}

// The member rows are read again before the question, so that hasDrawToClear judges current marks.
// Others may change them while the question is open, which is why clear works in its own
// transaction under the site's lock.
void w_jky_cq::clearDraw()
{
    if (!room::mayClear(app())) {
        say(this, room::ClearRefusedText);
        return;
    }
    if (m_site->session() < 1 || m_site->refreshMembers() != DrawSite::Status::Done)
        return;
    if (!m_site->hasDrawToClear()) {
        say(this, room::ClearNothingText, platform::Icon::Information);
        return;
    }
    if (!platform::askYesNo(app().sys_ts, room::clearQuestion(m_site->session()), 1, this))
        return;
    const DrawSite::ClearOutcome done = m_site->clear(app());
    const db::WriteOutcome &outcome = done.outcome;
    switch (outcome.result) {
    case db::WriteResult::Done:
        // Only a clear from session 1 removes the site's method and frees the list. Clearing from
        // session 3 leaves sessions 1 and 2 as drawn, so their method goes on binding the site.
        if (done.methodReset) {
            app().cqfs = 0;
            ddlb_3->setEnabled(true);
        }
        say(this, room::ClearedText, platform::Icon::Information);
        return;
    case db::WriteResult::Failed:
        // The flag prevents showing the same database error twice. The window stays open because a
        // failed clear changes nothing and can be repeated.
        if (!outcome.shown)
            showDatabaseError(this, outcome.refusal);
        say(this, room::ClearFailedText);
        return;
    default:
        if (!outcome.refusal.isEmpty())
            say(this, outcome.refusal);
        return;
    }
}

// ---------------------------------------------------------------- views and exports

void w_jky_cq::showSession(int session)
{
    if (m_site->site().isEmpty())
        return;
    // The keys come from DrawSite, not from the lists, so the display matches the data that was
    // loaded. Session 0 stands for all sessions.
    openDisplay(DisplayRequest{QString::number(m_site->ksId()), m_site->site(), session});
}

void w_jky_cq::exportSession()
{
    // Saves the grid as it stands, in the operator's current sort order and without reading the
    // database again.
    m_site->groups().saveAs(this);
}

void w_jky_cq::exportAll()
{
    // The site is tested first, so no query runs without one. The sheet is read afresh on each
    // export, and a negative count stops before an incomplete sheet is saved.
    if (m_site->site().isEmpty() || m_site->retrieveSheet() < 0)
        return;
    m_site->sheet().saveAs(this);
}

void w_jky_cq::printSheet()
{
    if (!m_site->site().isEmpty())
        sheet::printSheet(this, QString::number(m_site->ksId()), m_site->site());
}

} // namespace draw
