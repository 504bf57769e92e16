#pragma once
// "统计考试劳务费": staff count, gross fee, meal deduction and net fee per
// exam of one calendar year, shown as its printed pages, printed or exported.
#include "core/base/w_base.h"

class QLabel;

namespace core {
class uo_ddlb;
}
namespace core {
class ReportPane;
}

namespace fees {

class w_tjkslwf : public core::w_base {
    Q_OBJECT
public:
    explicit w_tjkslwf(QWidget *parent = nullptr);
    ~w_tjkslwf() override;

    QLabel *st_5;
    core::uo_ddlb *ddlb_1; // years
    core::uo_picbutton *uo_1; // export
    core::ReportPane *report_1;

    QString title() const;
    void chooseYear();
    // The chosen year's tally read again (before an output).
    void readAgain();

protected:
    void open() override;
};

} // namespace fees
