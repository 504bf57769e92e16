#pragma once
// What the plan register and the cancel-archive window share: the plan list,
// the checks before each save, and the reseed of an emptied plan table after
// it.
#include "registers/plans/PlanRegister.h"

#include "core/base/w_base.h"

namespace registers {

class PlanWindow : public core::w_base {
    Q_OBJECT
public:
    PlanWindow(PlanList list, QWidget *parent);

protected:
    void open() override;
    void cb_2_clicked() override;
    core::WriteOutcome writeChanges() override;

    PlanList m_list;
};

} // namespace registers
