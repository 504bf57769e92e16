#pragma once
// "打印考点工作人员名册" (w_ryly, current exams) and "已归档考试考点工作人员名册"
// (w_ryly_gd, archived exams): the staff of a chosen exam's sites in three
// layouts (by post, by work unit, invigilator groups), narrowed to one site,
// exported and printed. Unit and site users see only the staff serving at
// their own unit as an exam site.
#include "reports/common/ReportWindow.h"
#include "reports/roster/Roster.h"

#include <memory>

class QRadioButton;

namespace core {
class ReportPane;
}

namespace reports {

using core::ReportPane;

class w_ryly : public ReportWindow {
    Q_OBJECT
public:
    explicit w_ryly(QWidget *parent = nullptr) : w_ryly(false, parent) {}
    ~w_ryly() override;

    // The three layouts in print preview (object names "dw_1", "dw_2", "dw_3").
    ReportPane *report_1, *report_2, *report_3;
    core::uo_picbutton *uo_print;
    QRadioButton *rb_1, *rb_2, *rb_3;

    // The layout of the checked button: rb_1 by post, rb_2 by unit, else groups.
    ReportPane *chosenReport() const;

protected:
    w_ryly(bool archived, QWidget *parent);
    std::optional<QStringList> examEntries(db::Sqlca &sqlca, int ksId) override;
    void retrieve(int ksId) override;
    void narrow(const QString &code) override;
    void examChosen() override;

private:
    void showLayout();
    std::vector<std::pair<dw::Grid *, RosterLayout>> layouts() const;

    std::unique_ptr<dw::Grid> m_unitRows, m_groupRows;
};

class w_ryly_gd : public w_ryly {
    Q_OBJECT
public:
    explicit w_ryly_gd(QWidget *parent = nullptr) : w_ryly(true, parent) {}
};

} // namespace reports
