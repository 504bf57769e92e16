#pragma once
// "打印人员去向表" (w_ryqx, current exams) and "打印已归档考试人员去向表"
// (w_ryqx_gd, archived exams): for a chosen exam, where the staff of each work
// unit serve, in print preview; narrowed to one unit, exported and printed.
// Unit users see only their own unit's staff.
#include "reports/common/ReportWindow.h"

namespace core {
class ReportPane;
}

namespace reports {

using core::ReportPane;

class w_ryqx : public ReportWindow {
    Q_OBJECT
public:
    explicit w_ryqx(QWidget *parent = nullptr) : w_ryqx(false, parent) {}
    ~w_ryqx() override;

    ReportPane *report_1; // the report of dw_1 in print preview (object name "dw_1")

protected:
    w_ryqx(bool archived, QWidget *parent);
    std::optional<QStringList> examEntries(db::Sqlca &sqlca, int ksId) override;
    void retrieve(int ksId) override;
    void narrow(const QString &code) override;
};

class w_ryqx_gd : public w_ryqx {
    Q_OBJECT
public:
    explicit w_ryqx_gd(QWidget *parent = nullptr) : w_ryqx(true, parent) {}
};

} // namespace reports
