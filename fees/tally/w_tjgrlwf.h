#pragma once
// "统计个人劳务费": a person chosen in the staff list (narrowed to a unit,
// found or sorted) and that person's fees over all exams, with a subtotal
// per run of exams of one year and the total, shown as printed pages,
// printed or exported.
#include "core/base/w_base.h"

#include <memory>
#include <optional>

class QLabel;

namespace core {
class uo_ddlb;
}
namespace registers {
class StaffRegister;
}
namespace core {
class ReportPane;
}

namespace fees {

inline const QString NoPersonChosen = QStringLiteral("请选择需要统计劳务费的工作人员！");

class w_tjgrlwf : public core::w_base {
    Q_OBJECT
public:
    explicit w_tjgrlwf(QWidget *parent = nullptr);
    ~w_tjgrlwf() override;

    QLabel *st_1;
    core::uo_ddlb *ddlb_2;    // units
    core::uo_picbutton *uo_2; // find
    core::uo_picbutton *uo_3; // sort
    dw::GridView *dw_2;       // staff
    core::uo_picbutton *uo_1; // tally
    QLabel *st_2, *st_bh, *st_3, *st_xm;
    core::uo_picbutton *pb_output;
    core::ReportPane *report_1; // the result as printed pages

    dw::Grid &staff() const { return *m_staff; }

    void chooseUnit();
    void staffClicked(int row, const QString &object);
    void find();
    void sortByDialog();
    void tally();
    // The shown person's tally read again (before an output).
    void readAgain();
    // A click on the result: its rows are the tallied person's.
    void resultClicked();

protected:
    void open() override;

private:
    std::unique_ptr<dw::Grid> m_staff;
    std::unique_ptr<registers::StaffRegister> m_register;
    std::optional<qint64> m_tallied; // the person the tally shows
};

} // namespace fees
