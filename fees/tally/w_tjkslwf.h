#pragma once
// "统计考试劳务费": the labour fees of one calendar year exam by exam — staff
// on duty, gross fee, meal deduction and net fee of every exam whose first
// session falls in the year, with a total row; printed or exported. It only
// reads.
#include "core/base/w_base.h"

class QLabel;

namespace core {
class uo_ddlb;
}

namespace fees {

// One row per exam of the year: ks_id, ksmc, kksj, rs, lwf, kk, swlwf.
dw::GridDef d_lwf_kstj();
// The tally of one year; binds the year (and, with `ownDepartment`, the
// operator's department code).
QString yearTallySelect(const db::Dialect &dialect, bool ownDepartment);
// The years in which exams start, oldest first; every exam plan's, or only
// those of the department `department`. nullopt after a database error.
std::optional<QStringList> tallyYears(db::Sqlca &sqlca, const std::optional<QString> &department);

class w_tjkslwf : public core::w_base {
    Q_OBJECT
public:
    explicit w_tjkslwf(QWidget *parent = nullptr);

    QLabel *st_5;
    core::uo_ddlb *ddlb_1;     // years
    core::uo_picbutton *uo_1;  // export
    QLabel *bt1_t;             // the report's title

protected:
    void open() override;
    void dw_1_clicked(int row, const QString &object) override;

private:
    // Every exam plan (administrator, finance right) or the own department's.
    std::optional<QString> department() const;
    void chooseYear();
    void print();
};

} // namespace fees
