#pragma once
// Cancelling an archive "取消归档": the administrator lists the archived plans
// and returns chosen ones to the current plans; names, dates and session
// counts can be corrected on the way. Nobody else may use the window.
#include "registers/plans/PlanWindow.h"

namespace registers {

class w_ksjh_qxgd : public PlanWindow {
    Q_OBJECT
public:
    explicit w_ksjh_qxgd(QWidget *parent = nullptr);

    core::uo_picbutton *uo_3; // cancel the archive of the selected plan

protected:
    void open() override;

private:
    void cancelArchive();
};

} // namespace registers
