#pragma once
// The exam plan register "管理考试任务": authority users add, change and
// delete current plans (other authority users than the administrator only
// their department's); unit users see every current plan read-only.
#include "registers/plans/PlanWindow.h"

namespace registers {

class w_ksjh : public PlanWindow {
    Q_OBJECT
public:
    explicit w_ksjh(QWidget *parent = nullptr);
    QSize sizeHint() const override;

    core::uo_picbutton *uo_3; // add a plan
    core::uo_picbutton *uo_4; // delete the selected plan

protected:
    void open() override;

private:
    void addPlan();
    void deletePlan();
};

} // namespace registers
