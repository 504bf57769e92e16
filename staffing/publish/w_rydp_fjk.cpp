/*
 * Lets a user with the publishing right allocate an exam's staff of the other posts and save the
 * result. OtherPosts does the work on the base window's grid and keeps the tally shown in dw_2;
 * the window turns clicks and list choices into calls on it. x_g is 1 while allocations wait to be
 * saved: allocateToOwnUnits and cancelRow set it, and chooseExam asks before dropping them. A hand
 * edit also locks the exam list, which cb_2_clicked and cb_4_clicked open again.
 */
#include "staffing/publish/w_rydp_fjk.h"

#include "staffing/common/Entries.h"
#include "staffing/publish/OtherPosts.h"
#include "staffing/publish/Publication.h"
#include "staffing/publish/WindowParts.h"

#include "core/base/Refusal.h"
#include "core/base/Sheet.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"
#include "platform/Progress.h"

#include <QDialog>
#include "platform/db/Sqlca.h"
#include "platform/grid/GridView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace staffing {

using core::app;

namespace {

const QString NoRight = QStringLiteral("只有考试管理机构的用户才能调配其他工作人员！");
const QString RereadQuestion = QStringLiteral("数据没有保存，真的要重新读入数据库信息吗？");
const QString NothingToSave = QStringLiteral("没有需要保存的调配，没有保存任何数据！");


} // namespace

w_rydp_fjk::w_rydp_fjk(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("调配其他工作人员"));
    core::opensAtAreaSize(this);
    setDataObject(d_gzry_dp());
    dw_1->setTitle(QStringLiteral("考试工作人员安排表"));
    dw_1->setTitleVisible(true);
    // Works on the same grid that dw_1 shows, so changes made through m_posts and by hand are
    // saved together.
    m_posts = std::make_unique<OtherPosts>(*grid());

    const QString font = QStringLiteral("Arial");
    st_6 = core::makeLabel(this, QStringLiteral("st_6"), QStringLiteral("考试名称："), font, 12);
    ddlb_1 = core::uo_ddlb::make(this, QStringLiteral("ddlb_1"), QStringLiteral("选择考试项目"), 26);
    st_2 = core::makeLabel(this, QStringLiteral("st_2"), QStringLiteral("工作岗位："), font, 12);
    ddlb_2 = core::uo_ddlb::make(this, QStringLiteral("ddlb_2"), QStringLiteral("选择工作岗位"), 14);
    st_1 = core::makeLabel(this, QStringLiteral("st_1"), QStringLiteral("调配状态："), font, 12);
    ddlb_3 = core::uo_ddlb::make(this, QStringLiteral("ddlb_3"), QStringLiteral("选择调配状态"), 8);
    ddlb_3->addItems(AllocationStates);
    uo_1 = core::uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("调配到本单位(考点)"),
                                    QStringLiteral("工作人员所属的工作单位是考点的，就把该名工作人员调配到他所属的工作单位"),
                                    QStringLiteral("Next!"));
    uo_2 = core::uo_picbutton::make(this, QStringLiteral("uo_2"), QStringLiteral("取消(&D)"),
                                    QStringLiteral("取消选中人员的调配，变为未调配的状态"), QStringLiteral("tx\\del.jpg"));
    dw_2 = new dw::GridView(this);
    dw_2->setObjectName(QStringLiteral("dw_2"));
    dw_2->setGrid(&m_posts->tally());
    dw_2->setTitle(QStringLiteral("考试工作人员调配情况统计表"));
    dw_2->setTitleVisible(true);
    dw_2->setReadOnly(true);
    cb_2->tiptext = QStringLiteral("保存考试工作人员安排表");

    auto *top = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(st_6), static_cast<QWidget *>(ddlb_1), static_cast<QWidget *>(st_2),
                       static_cast<QWidget *>(ddlb_2), static_cast<QWidget *>(st_1), static_cast<QWidget *>(ddlb_3)})
        top->addWidget(w);
    top->addStretch(1);
    windowLayout()->insertLayout(0, top);
    for (QWidget *b : {cb_1, cb_3}) {
        buttonRow()->removeWidget(b);
        b->setVisible(false);
    }
    buttonRow()->insertWidget(0, uo_1);
    buttonRow()->insertWidget(1, uo_2);
    windowLayout()->addWidget(dw_2, 1);

    QWidget *order[] = {ddlb_1, ddlb_2, ddlb_3, dw_1, uo_1, uo_2, cb_4, cb_5, cb_2, cb_6, dw_2};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(ddlb_1, &QComboBox::activated, this, &w_rydp_fjk::chooseExam);
    connect(ddlb_2, &QComboBox::activated, this, &w_rydp_fjk::filter);
    connect(ddlb_3, &QComboBox::activated, this, &w_rydp_fjk::filter);
    connect(uo_1, &core::uo_picbutton::clicked, this, &w_rydp_fjk::allocateToOwnUnits);
    connect(uo_2, &core::uo_picbutton::clicked, this, &w_rydp_fjk::cancelRow);
}

w_rydp_fjk::~w_rydp_fjk()
{
    // dw_2 is deleted by the base destructor, after m_posts and its tally are gone, so it lets go
    // of the grid first.
    dw_2->setGrid(nullptr);
}


void w_rydp_fjk::open()
{
    for (QWidget *b : {cb_1, cb_3})
        b->setVisible(false);
    // cb_4 waits for a chosen exam, cb_2 for something to save.
    cb_4->setEnabled(false);
    cb_2->setEnabled(false);
    ddlb_3->setCurrentIndex(0);
    openWithExams(this, ddlb_1, NoRight);
}

void w_rydp_fjk::chooseExam()
{
    // Allocations not yet saved go only when the user agrees.
    if (x_g() == 1 && !platform::askYesNo(app().sys_ts, RereadQuestion, 1, this)) {
        // The list has already moved to the new entry, so it is put back to the exam whose rows
        // are still loaded. setCurrentIndex does not emit activated, so the question is not asked
        // twice.
        ddlb_1->setCurrentIndex(m_examIndex);
        return;
    }
    m_examIndex = ddlb_1->currentIndex();
    set_x_g(0);
    cb_4->setEnabled(true);
    if (!m_posts->chooseExam(examIdOf(ddlb_1->currentText()))) {
        core::refuseAndClose(this, {});
        return;
    }
    dw_2->setGrid(&m_posts->tally());
    ddlb_2->clear();
    ddlb_2->addItems(m_posts->postEntries());
    // With no posts to list, -1 leaves none chosen.
    ddlb_2->setCurrentIndex(ddlb_2->count() > 0 ? 0 : -1);
    ddlb_3->setCurrentIndex(0);
}

void w_rydp_fjk::filter()
{
    // Both lists are read on each call, so a change in one keeps the other's condition.
    m_posts->applyFilter(ddlb_2->currentText(), ddlb_3->currentText());
}

int w_rydp_fjk::dw_1_itemchanged(int, const QString &, const QString &)
{
    // Keeps the exam from being switched under an edited row until cb_2 or cb_4 opens the list
    // again.
    ddlb_1->setEnabled(false);
    return 0;
}

core::WriteOutcome w_rydp_fjk::writeChanges()
{
    if (!mayPublish(app()))
        return core::writeOutcome(core::WriteResult::Refused, NoRight);
    // A save that would store nothing is not reported as saved.
    if (grid()->modifiedCount() == 0 && grid()->deletedCount() == 0) {
        platform::messageBox(app().sys_ts, NothingToSave, platform::Icon::Information, platform::Buttons::Ok, 1, this);
        // With the flag cleared, chooseExam no longer asks about unsaved data.
        set_x_g(0);
        return core::writeOutcome(core::WriteResult::NothingToDo);
    }
    return m_posts->save();
}

void w_rydp_fjk::cb_2_clicked()
{
    if (m_posts->examId() > 0) {
        if (!m_posts->readTally()) {
            core::refuseAndClose(this, {});
            return;
        }
        dw_2->setGrid(&m_posts->tally());
    }
    ddlb_1->setEnabled(true);
}

void w_rydp_fjk::cb_4_clicked(int)
{
    // While x_g is 1 there are unsaved allocations, and the exam list stays as it was.
    if (x_g() == 0)
        ddlb_1->setEnabled(true);
}

void w_rydp_fjk::allocateToOwnUnits()
{
    // The window takes no input while rows are being allocated. It is enabled again before the
    // result is looked at, so each path out finds it usable.
    setEnabled(false);
    std::optional<int> allocated;
    {
        platform::Progress progress(windowTitle(), QStringLiteral("正在调配……"), this);
        // Progress goes in whole percent: row 3 of 8 gives 37, and a run without rows gives 100
        // instead of dividing by zero.
        allocated = m_posts->allocateToOwnUnits(
            [&progress](int row, int rows) { progress.step(rows > 0 ? row * 100 / rows : 100); });
    }
    setEnabled(true);
    // No value means the run failed; 0 is a valid result that is still told but leaves x_g and
    // cb_2 as they were.
    if (!allocated) {
        core::refuseAndClose(this, {});
        return;
    }
    if (*allocated > 0) {
        set_x_g(1);
        cb_2->setEnabled(true);
    }
    platform::messageBox(app().sys_ts,
                         QStringLiteral("成功调配 ") + QString::number(*allocated) + QStringLiteral(" 名工作人员!"),
                         platform::Icon::Information, platform::Buttons::Ok, 1, this);
}

void w_rydp_fjk::cancelRow()
{
    // When cancel() answers false, the flag and the save button stay as they were.
    if (m_posts->cancel(grid()->currentRow())) {
        set_x_g(1);
        cb_2->setEnabled(true);
    }
}

} // namespace staffing
