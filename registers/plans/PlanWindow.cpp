/*
 * Drives the plan list of either window from opening to saving. open() sets the scope before it
 * retrieves, since the scope replaces the grid's select. writeChanges() hands over to savePlans()
 * only when planProblem() finds nothing.
 */
#include "registers/plans/PlanWindow.h"

#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"
#include "platform/db/Sqlca.h"

namespace registers {

using core::app;

PlanWindow::PlanWindow(PlanList list, QWidget *parent) : w_base(parent), m_list(list)
{
    setDataObject(d_ksjh());
    dw_1->setTitle(grid()->def().title);
}

void PlanWindow::open()
{
    setPlanScope(*grid(), app(), m_list);
    grid()->retrieve();
    cb_1->setVisible(false);
    cb_3->setVisible(false);
}

core::WriteOutcome PlanWindow::writeChanges()
{
    // This check needs no database, so a bad row stops the save before any exam is locked. The
    // cursor then goes to the failing cell.
    if (const auto problem = planProblem(*grid())) {
        // Named by its row, as every register names the row it stops at.
        platform::messageBox(app().sys_ts, dw::rowNameOf(problem->row, dw::Buffer::Primary) + QStringLiteral("：") +
                                               problem->message,
                             platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
        grid()->setRow(problem->row);
        grid()->scrollToRow(problem->row);
        grid()->setColumn(problem->column);
        dw_1->setFocus();
        return core::writeOutcome(core::WriteResult::Refused, {}, true);
    }
    return savePlans(*grid(), app(), m_list);
}

void PlanWindow::cb_2_clicked()
{
    db::Sqlca &sqlca = grid()->sqlca();
    if (!reseedPlansIfEmpty(sqlca)) {
        // The error is shown first; the closing waits until this handler has returned.
        sqlca.showError(this);
        closeAfterError(this);
    }
}

} // namespace registers
