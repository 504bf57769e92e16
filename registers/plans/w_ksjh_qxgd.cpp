/*
 * Lists the archived plans and takes a chosen one out of the archive by setting its gd to "0" in
 * the grid. The window is a PlanWindow on the Archived list with one more button at the front of
 * the row. open() tests the right before the base opens, and cancelArchive() changes only the grid
 * row and calls set_x_g(1), so it writes nothing itself.
 */
#include "registers/plans/w_ksjh_qxgd.h"

#include "registers/common/Buttons.h"
#include "registers/plans/PlanRights.h"

#include "core/base/Sheet.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"

#include <QHBoxLayout>

namespace registers {

using core::app;

w_ksjh_qxgd::w_ksjh_qxgd(QWidget *parent) : PlanWindow(PlanList::Archived, parent)
{
    setWindowTitle(QStringLiteral("取消归档"));
    core::opensAtAreaSize(this); // its list wants the room the screen has
    dw_1->setTitle(QStringLiteral("已归档考试任务一览表"));
    uo_3 = picButton(this, "uo_3", QStringLiteral("取消归档"), QStringLiteral("取消选定考试任务的归档状态"),
                     QStringLiteral("tx\\add.jpg"));
    buttonRow()->insertWidget(0, uo_3);
    setTabOrder(dw_1, uo_3);
    setTabOrder(uo_3, cb_4);
    connect(uo_3, &core::uo_picbutton::clicked, this, &w_ksjh_qxgd::cancelArchive);
}

void w_ksjh_qxgd::open()
{
    if (!mayCancelArchive(app())) {
        dw_1->setReadOnly(true);
        uo_3->setEnabled(false);
        cb_1->setVisible(false);
        cb_3->setVisible(false);
        platform::messageBox(app().sys_ts, NoCancelArchiveRight, platform::Icon::StopSign, platform::Buttons::Ok, 1,
                             this);
        closeAfterError(this);
        return;
    }
    PlanWindow::open();
}

void w_ksjh_qxgd::cancelArchive()
{
    const int row = grid()->currentRow();
    // A row below 1 means no plan is selected. The right is tested again because the click comes
    // later than open().
    if (row < 1 || !mayCancelArchive(app()))
        return;
    grid()->setItem(row, u"gd", dw::Value::string(QStringLiteral("0")));
    set_x_g(1);
}

} // namespace registers
