#pragma once
// "审核(导出)选聘人员名单": the exam authority audits the staff recommended for
// an exam who are not yet allocated to a site, watches the tally of passed
// men and women per post, narrows the list by unit and post, marks every
// shown row at once, and exports the exam's recommended list.
#include "core/base/w_base.h"

#include <memory>

class QLabel;

namespace core {
class uo_ddlb;
}

namespace staffing {

class Audit;

class w_ksry_sh : public core::w_base {
    Q_OBJECT
public:
    explicit w_ksry_sh(QWidget *parent = nullptr);
    ~w_ksry_sh() override;

    QLabel *st_6;
    core::uo_ddlb *ddlb_1; // exams
    QLabel *st_1;
    core::uo_ddlb *ddlb_2; // units
    QLabel *st_2;
    core::uo_ddlb *ddlb_3; // posts
    core::uo_picbutton *cb_all; // all passed
    core::uo_picbutton *uo_2;   // all not audited
    core::uo_picbutton *uo_1;   // export
    dw::GridView *dw_2;         // tally
    dw::GridView *dw_3;         // export list (hidden)

    Audit &audit() const { return *m_audit; }

protected:
    void open() override;
    int dw_1_itemchanged(int row, const QString &column, const QString &data) override;
    core::WriteOutcome writeChanges() override;
    void cb_2_clicked() override;
    void cb_4_clicked(int ancestorResult) override;

private:
    void chooseExam();
    void filter();
    void markAll(const QString &mark);
    void exportList();

    std::unique_ptr<Audit> m_audit;
};

} // namespace staffing
