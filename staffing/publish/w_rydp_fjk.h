#pragma once
// "调配其他工作人员": the exam authority allocates the audited staff of every
// post but invigilator to the sites of an exam still being arranged, by hand
// or all at once to their own unit when it is a site, and watches the tally
// of allocated staff per site and post.
#include "core/base/w_base.h"

#include <memory>

class QLabel;

namespace core {
class uo_ddlb;
}

namespace staffing {

class OtherPosts;

class w_rydp_fjk : public core::w_base {
    Q_OBJECT
public:
    explicit w_rydp_fjk(QWidget *parent = nullptr);
    ~w_rydp_fjk() override;

    QLabel *st_6;
    core::uo_ddlb *ddlb_1; // exams
    QLabel *st_2;
    core::uo_ddlb *ddlb_2; // posts
    QLabel *st_1;
    core::uo_ddlb *ddlb_3; // allocation state
    core::uo_picbutton *uo_1; // to own unit
    core::uo_picbutton *uo_2; // cancel
    dw::GridView *dw_2;       // tally

    OtherPosts &posts() const { return *m_posts; }

protected:
    void open() override;
    int dw_1_itemchanged(int row, const QString &column, const QString &data) override;
    core::WriteOutcome writeChanges() override;
    void cb_2_clicked() override;
    void cb_4_clicked(int ancestorResult) override;

private:
    void chooseExam();
    void filter();
    void allocateToOwnUnits();
    void cancelRow();

    std::unique_ptr<OtherPosts> m_posts;
    int m_examIndex = -1; // the exam whose rows the list holds
};

} // namespace staffing
