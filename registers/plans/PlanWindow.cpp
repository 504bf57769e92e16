#include "registers/plans/PlanWindow.h"

#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"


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

int PlanWindow::dw_1_updatestart()
{
    if (const auto problem = planProblem(*grid())) {
        platform::messageBox(app().sys_ts, problem->message, platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
        grid()->setRow(problem->row);
        grid()->scrollToRow(problem->row);
        grid()->setColumn(problem->column);
        dw_1->setFocus();
        return 1;
    }
    return answerSaveCheck(planSaveCheck(grid()->sqlca(), *grid(), app(), m_list), grid()->sqlca(), this);
}

void PlanWindow::cb_2_clicked()
{
    db::Sqlca &sqlca = grid()->sqlca();
    if (!reseedPlansIfEmpty(sqlca)) {
        sqlca.showError(this);
        sqlca.rollback();
        closeAfterError(this);
    }
}

} // namespace registers
