#pragma once
// The work-unit register "学校(单位)管理": every unit with the counts of its
// staff, kept by authority users; a unit's user sees the own unit read-only.
#include "core/base/w_base.h"

class QLabel;

namespace registers {

class w_gzdw : public core::w_base {
    Q_OBJECT
public:
    explicit w_gzdw(QWidget *parent = nullptr);

    core::uo_picbutton *pb_output; // export
    // Shown while the unit-type code table is empty: where its codes are kept.
    QLabel *st_dwlx;

protected:
    void open() override;
    void cb_1_clicked() override;
    core::WriteOutcome writeChanges() override;

private:
    // Reads the unit types afresh and shows the hint when there are none.
    void showTypeHint();
};

} // namespace registers
