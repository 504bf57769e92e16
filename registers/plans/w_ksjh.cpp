/*
 * Adds the buttons for new and deleted plans to the shared plan window. Both handlers change only
 * the grid and set x_g to mark unsaved changes; the database is touched when the inherited save
 * runs.
 */
#include "registers/plans/w_ksjh.h"

#include "registers/common/Buttons.h"
#include "registers/plans/PlanRights.h"

#include "core/base/ListSheetSize.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"

#include <QHBoxLayout>

namespace registers {

using core::app;

w_ksjh::w_ksjh(QWidget *parent) : PlanWindow(PlanList::Current, parent)
{
    setWindowTitle(QStringLiteral("管理考试任务"));
    uo_3 = picButton(this, "uo_3", QStringLiteral("添加(&I)"), QStringLiteral("添加一个新的考试任务"),
                     QStringLiteral("tx\\add.jpg"));
    uo_4 = picButton(this, "uo_4", QStringLiteral("删除(&D)"), QStringLiteral("删除选中的考试任务"),
                     QStringLiteral("tx\\del.jpg"));
    buttonRow()->insertWidget(0, uo_3);
    buttonRow()->insertWidget(1, uo_4);
    setTabOrder(dw_1, uo_3);
    setTabOrder(uo_3, uo_4);
    setTabOrder(uo_4, cb_4);
    connect(uo_3, &core::uo_picbutton::clicked, this, &w_ksjh::addPlan);
    connect(uo_4, &core::uo_picbutton::clicked, this, &w_ksjh::deletePlan);
}

QSize w_ksjh::sizeHint() const
{
    return core::listSheetSize(PlanWindow::sizeHint(), *dw_1, 10);
}

void w_ksjh::open()
{
    // Operators without the right still see the list, so only editing is switched off and the base
    // class goes on to read the plans.
    if (!mayEditPlans(app())) {
        dw_1->setReadOnly(true);
        uo_3->setEnabled(false);
        uo_4->setEnabled(false);
    }
    PlanWindow::open();
}

void w_ksjh::addPlan()
{
    if (!mayEditPlans(app()))
        return;
    const int row = grid()->insertRow(0);
    grid()->scrollToRow(row);
    grid()->setColumn(u"ksmc");
    dw_1->setFocus();
    set_x_g(1);
    presetNewPlan(*grid(), row, app());
}

void w_ksjh::deletePlan()
{
    if (!mayEditPlans(app()))
        return;
    // With no row selected, planDeleteRefusal() answers with its own message, so the row needs no
    // test here.
    const int row = grid()->currentRow();
    const QString refusal = planDeleteRefusal(*grid(), row);
    if (!refusal.isEmpty()) {
        platform::messageBox(app().sys_ts, refusal, platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
        return;
    }
    // The row moves to the grid's deleted buffer, where planSaveCheck() finds it and counts sites
    // and staff again.
    grid()->deleteRow(row);
    set_x_g(1);
}

} // namespace registers
