/*
 * Connects the lists, the tick grid and the buttons to a Participation object, which does the
 * loading and saving. Control runs from open() through chooseExam() to loadSite(). From there
 * x_g() tells whether ticks are unsaved: markChanged() sets it to 1, and loading, saving or
 * refreshing sets it back to 0. The save button and the site list follow that state in opposite
 * directions.
 */
#include "draw/participation/w_jky_gx.h"

#include "draw/marks/SessionMarks.h"
#include "draw/participation/Participation.h"
#include "draw/participation/Rights.h"

#include "core/base/Refusal.h"
#include "core/base/Sheet.h"
#include "core/base/w_base_logic.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_editmask.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"
#include "platform/db/ExamLock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace draw {

using core::app;

namespace {

void say(QWidget *w, const QString &text, platform::Icon icon = platform::Icon::StopSign)
{
    platform::messageBox(app().sys_ts, text, icon, platform::Buttons::Ok, 1, w);
}

} // namespace

w_jky_gx::w_jky_gx(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("勾选参加抽签的监考员"));
    core::opensAtAreaSize(this); // its list wants the room the screen has
    // The member data object is set before Participation is built, because Participation works on
    // this window's grid(). The view dw_1 stays hidden; its rows only supply the marks for the
    // ticks.
    setDataObject(d_jky_cqjl());
    dw_1->setTitle(QStringLiteral("监考员抽签记载表"));
    dw_1->setVisible(false);
    m_participation = std::make_unique<Participation>(*grid());

    const QString arial = QStringLiteral("Arial");
    st_6 = core::makeLabel(this, QStringLiteral("st_6"), QStringLiteral("考试名称："), arial, 12);
    ddlb_1 = core::uo_ddlb::make(this, QStringLiteral("ddlb_1"), QStringLiteral("选择考试项目"), 30);
    st_1 = core::makeLabel(this, QStringLiteral("st_1"), QStringLiteral("考点名称："), arial, 12);
    ddlb_2 = core::uo_ddlb::make(this, QStringLiteral("ddlb_2"), QStringLiteral("选择考点"), 30);
    dw_2 = new dw::GridView(this);
    dw_2->setObjectName(QStringLiteral("dw_2"));
    dw_2->setGrid(&m_participation->groups());
    dw_2->setTitle(QStringLiteral("监考员参加抽签设置表(不能勾选已经抽签的场次)"));
    dw_2->setTitleVisible(true);
    st_2 = core::makeLabel(this, QStringLiteral("st_2"), QStringLiteral("操作场次"), QStringLiteral("Tahoma"), 12);
    em_1 = new core::uo_editmask(this);
    em_1->setObjectName(QStringLiteral("em_1"));
    em_1->setMask(QStringLiteral("##"));
    em_1->setSpin(true);
    em_1->setIncrement(1);
    em_1->setMinMax(QStringLiteral("1~10"));
    em_1->setText(QStringLiteral("1"));
    uo_2 = core::uo_picbutton::make(this, QStringLiteral("uo_2"), QStringLiteral("全部勾选"),
                                    QStringLiteral("所有监考员全部参加指定场次的考"));
    uo_3 = core::uo_picbutton::make(this, QStringLiteral("uo_3"), QStringLiteral("全部取消"),
                                    QStringLiteral("所有监考员都不参加指定场次的考"));
    uo_1 = core::uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("导出(&O)"),
                                    QStringLiteral("导出抽签设置表"), QStringLiteral("StepOut!"));
    uo_save = core::uo_picbutton::make(this, QStringLiteral("uo_save"), QStringLiteral("保存(&S)"),
                                       QStringLiteral("保存修改后的数据"), QStringLiteral("tx\\save.jpg"));
    uo_refresh = core::uo_picbutton::make(this, QStringLiteral("uo_refresh"), QStringLiteral("刷新(&R)"),
                                          QStringLiteral("放弃修改，重新读取记录信息"), QStringLiteral("tx\\refresh.jpg"));
    // Both stay off until a site is loaded; saving also waits for the first change.
    uo_save->setEnabled(false);
    uo_refresh->setEnabled(false);

    // The window's own refresh re-reads the site; the inherited record
    // buttons but close have nothing to do here.
    for (QWidget *b : {cb_1, cb_2, cb_3, cb_4, cb_5})
        b->setVisible(false);
    auto *top = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(st_6), static_cast<QWidget *>(ddlb_1), static_cast<QWidget *>(st_1),
                       static_cast<QWidget *>(ddlb_2)})
        top->addWidget(w);
    top->addStretch(1);
    // Taken out of the inherited layout here and added again at the end, so that the new rows come
    // above it.
    windowLayout()->removeWidget(dw_1);
    removeButtonRow();
    auto *buttons = new QVBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(st_2), static_cast<QWidget *>(em_1), static_cast<QWidget *>(uo_2),
                       static_cast<QWidget *>(uo_3)})
        buttons->addWidget(w);
    buttons->addStretch(1);
    for (QWidget *b : {uo_1, uo_save, uo_refresh, cb_6})
        buttons->addWidget(b);
    auto *left = new QVBoxLayout;
    left->addWidget(dw_2, 1);
    auto *middle = new QHBoxLayout;
    middle->addLayout(left, 1);
    middle->addLayout(buttons);
    windowLayout()->addLayout(top);
    windowLayout()->addLayout(middle, 1);
    windowLayout()->addWidget(dw_1);

    QWidget *order[] = {ddlb_1, ddlb_2, dw_2, em_1, uo_2, uo_3, uo_1, uo_save, uo_refresh, cb_6};
    // setTabOrder() links two widgets at a time, so the chain is built from neighbouring pairs.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    m_participation->groups().itemChanged = [this](int, const QString &, const QString &) {
        markChanged();
        return 0;
    };
    // activated is sent only for a choice made by the user. The setCurrentIndex() calls in open()
    // and chooseExam() therefore do not start these slots again.
    connect(ddlb_1, &QComboBox::activated, this, &w_jky_gx::chooseExam);
    connect(ddlb_2, &QComboBox::activated, this, &w_jky_gx::loadSite);
    connect(dw_2, &dw::GridView::clicked, this, [this](int, const QString &object) {
        dw::Grid &g = m_participation->groups();
        const QString criteria = core::toggledSort(object, g.sortText());
        // A null text means that the click asks for no new order, and the rows stay as they are.
        if (!criteria.isNull()) {
            g.setSort(criteria);
            g.sort();
        }
    });
    connect(em_1, &core::uo_editmask::modified, this, &w_jky_gx::keepSessionInRange);
    connect(uo_2, &core::uo_picbutton::clicked, this, [this] { tickAll(true); });
    connect(uo_3, &core::uo_picbutton::clicked, this, [this] { tickAll(false); });
    connect(uo_1, &core::uo_picbutton::clicked, this, &w_jky_gx::exportSheet);
    connect(uo_save, &core::uo_picbutton::clicked, this, &w_jky_gx::save);
    connect(uo_refresh, &core::uo_picbutton::clicked, this, &w_jky_gx::refresh);
}

w_jky_gx::~w_jky_gx()
{
    // m_participation owns the grid and is destroyed before the base class deletes the child
    // widgets. Without this line dw_2 would still point at a destroyed grid.
    dw_2->setGrid(nullptr);
}


void w_jky_gx::open()
{
    if (!mayOpenParticipation(app())) {
        say(this, OwnSiteOnlyText);
        core::closeLater(this);
        return;
    }
    const auto exams = participationExams(grid()->sqlca(), app());
    ddlb_1->clear();
    // Only a database error closes the window; an empty list leaves it open with nothing to
    // choose.
    if (!exams) {
        core::refuseAndClose(this, {});
        return;
    }
    for (const ListEntry &e : *exams)
        ddlb_1->addItem(e.text);
    // No exam is chosen at first. m_examIndex remembers the last accepted choice, here none, for
    // chooseExam() to return to.
    ddlb_1->setCurrentIndex(-1);
    m_examIndex = -1;
}

// ---------------------------------------------------------------- exam and site

void w_jky_gx::chooseExam()
{
    if (x_g() == 1 &&
        !platform::askYesNo(app().sys_ts, QStringLiteral("数据没有保存，真的要选择其他考试吗？"), 2, this)) {
        // The list already shows the new exam when the question comes up, so a "no" has to put the
        // former entry back. Sites and ticks have not been touched yet.
        ddlb_1->setCurrentIndex(m_examIndex);
        return;
    }
    m_examIndex = ddlb_1->currentIndex();
    const auto sites = participationSites(grid()->sqlca(), app(), examOf(ddlb_1->currentText()));
    ddlb_2->clear();
    if (!sites) {
        core::refuseAndClose(this, {});
        return;
    }
    for (const ListEntry &e : *sites)
        ddlb_2->addItem(e.text);
    ddlb_2->setCurrentIndex(-1);
    dw::Grid &g = m_participation->groups();
    // The condition is false for every row, so the groups of the former site disappear until
    // load() removes the filter.
    g.setFilter(QStringLiteral("1>2"));
    g.filter();
    // Nothing of the last site is left to save.
    set_x_g(0);
    uo_save->setEnabled(false);
    // markChanged() may have locked the list while ticks were unsaved; the user has now agreed to
    // drop them.
    ddlb_2->setEnabled(true);
}

void w_jky_gx::loadSite()
{
    const QString site = siteOf(ddlb_2->currentText());
    // refresh() also comes here, possibly after a change of exam with no site chosen yet; there is
    // nothing to load then.
    if (ddlb_2->currentIndex() < 0 || site.isEmpty())
        return;
    if (!mayWorkOnSite(app(), site)) {
        say(this, OwnSiteOnlyText);
        return;
    }
    Participation &p = *m_participation;
    if (p.load(examOf(ddlb_1->currentText()), site) == Participation::Load::DatabaseError) {
        core::refuseAndClose(this, {});
        return;
    }
    // The third name is hidden only when the site has exactly two invigilators per room; any other
    // number, 0 included, shows it.
    dw_2->setColumnVisible(QStringLiteral("y_xm3"), p.invigilators() != 2);
    // Goes through all ten sessions and sets both states, because columns hidden for the former
    // site may be open at this one. A column and its two summary lines appear and disappear
    // together.
    for (int s = 1; s <= marks::Sessions; ++s) {
        const bool open = p.isOpen(s);
        dw_2->setColumnVisible(marks::column(s), open);
        dw_2->setSummaryVisible(QStringLiteral("tj_%1").arg(s), open);
        p.groups().setSummaryLabel(QStringLiteral("kc_%1").arg(s), QString::number(p.rooms()[s - 1]));
        dw_2->setSummaryVisible(QStringLiteral("kc_%1").arg(s), open);
    }
    uo_refresh->setEnabled(true);
    uo_save->setEnabled(false);
    set_x_g(0);
}

// ---------------------------------------------------------------- ticks

void w_jky_gx::markChanged()
{
    // With unsaved ticks the site list is locked, since loadSite() would replace them without
    // asking. The exam list can stay usable because chooseExam() asks first.
    set_x_g(1);
    uo_save->setEnabled(true);
    ddlb_2->setEnabled(false);
}

void w_jky_gx::keepSessionInRange()
{
    // Text that is empty or no number reads as 0 and becomes "1"; 45 becomes "10".
    if (em_1->text().trimmed().toInt() < 1)
        em_1->setText(QStringLiteral("1"));
    if (em_1->text().trimmed().toInt() > 10)
        em_1->setText(QStringLiteral("10"));
}

void w_jky_gx::tickAll(bool on)
{
    const QString text = em_1->text();
    for (int s = 1; s <= marks::Sessions; ++s)
        if (text == QString::number(s)) {
            m_participation->tickAll(s, on);
            break;
        }
    // Called directly, so the window's state does not depend on the grid reporting changes made by
    // code.
    markChanged();
}

// ---------------------------------------------------------------- save, refresh, export

void w_jky_gx::save()
{
    Participation &p = *m_participation;
    const core::WriteOutcome saved = p.save(app());
    // After a refusal or an error the ticks, x_g() and the save button stay as they were, so the
    // user can try again or refresh.
    if (saved.result != core::WriteResult::Done) {
        core::showWriteFailure(this, grid()->sqlca(), saved);
        return;
    }
    say(this, QStringLiteral("保存成功!"), platform::Icon::Information);
    set_x_g(0);
    uo_save->setEnabled(false);
    ddlb_2->setEnabled(true);
}

void w_jky_gx::refresh()
{
    if (x_g() == 1 &&
        !platform::askYesNo(app().sys_ts, QStringLiteral("数据没有保存，真的要重新读入数据库信息吗？"), 1, this))
        return;
    // loadSite() can return early without touching the window's state, so the three settings are
    // made here again.
    loadSite();
    set_x_g(0);
    uo_save->setEnabled(false);
    ddlb_2->setEnabled(true);
}

void w_jky_gx::exportSheet()
{
    // The texts are swapped only around saveAs() and turned back whatever its result, so that the
    // boxes work again and the next save finds "1" and "0".
    m_participation->markForExport();
    m_participation->groups().saveAs(this);
    m_participation->unmarkAfterExport();
}

} // namespace draw
