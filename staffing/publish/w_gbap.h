#pragma once
// "公布人员调配结果": the exam authority looks over the invigilator groups and
// the staff of the other posts of an exam still being arranged, site by site,
// and publishes the arrangement.
#include "core/base/w_base.h"

#include <memory>

class QLabel;
class QTabWidget;

namespace core {
class uo_ddlb;
}

namespace dw {
class BandView;
}

namespace staffing {

class w_gbap : public core::w_base {
    Q_OBJECT
public:
    explicit w_gbap(QWidget *parent = nullptr);
    ~w_gbap() override;

    QLabel *st_6;
    core::uo_ddlb *ddlb_1; // exams
    QLabel *st_1;
    core::uo_ddlb *ddlb_2; // sites of the exam
    QTabWidget *g_b;
    dw::BandView *dw_2; // groups
    dw::GridView *dw_3; // other posts
    core::uo_picbutton *uo_gb;

    dw::Grid &groups() const { return *m_groups; }
    dw::Grid &others() const { return *m_others; }
    int k_d = 0; // sites in the site list

protected:
    void open() override;

private:
    void chooseExam();
    void chooseSite();
    void applyLayout(bool threePositions);
    void publish();

    std::unique_ptr<dw::Grid> m_groups;
    std::unique_ptr<dw::Grid> m_others;
};

} // namespace staffing
