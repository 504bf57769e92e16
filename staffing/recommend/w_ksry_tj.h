#pragma once
// "推荐工作人员": units and the exam authority pick candidates of the staff
// register for an exam and a post, tick them and recommend them. Above, the
// candidates of the chosen exam with their ticks and counters; below, the
// recommended staff not yet passed (their post can be changed, a row deleted)
// and the tally of recommended men and women per post.
#include "core/base/w_base.h"

#include <memory>

class QLabel;

namespace core {
class uo_ddlb;
}

namespace staffing {

class Recommendation;

class w_ksry_tj : public core::w_base {
    Q_OBJECT
public:
    explicit w_ksry_tj(QWidget *parent = nullptr);
    ~w_ksry_tj() override;

    QLabel *st_6;
    core::uo_ddlb *ddlb_1; // exams
    QLabel *st_1;
    core::uo_ddlb *ddlb_2; // posts
    dw::GridView *dw_2;    // candidates
    core::uo_picbutton *uo_tj, *uo_all, *uo_clean;
    QLabel *st_2, *st_zs, *st_3, *st_l, *st_4, *st_n, *st_5;
    dw::GridView *dw_3; // tally per post
    core::uo_picbutton *uo_2, *uo_1; // find, sort
    QLabel *st_7;
    QLabel *st_hint; // the candidates the post leaves out, while it leaves some

    Recommendation &lists() const { return *m_lists; }

protected:
    void open() override;
    void cb_2_clicked() override;
    core::WriteOutcome writeChanges() override;

private:
    void chooseExam();
    void choosePost();
    void showCounters();
    void tickAll();
    void untickAll();
    void recommend();
    void find();
    void sortByDialog();

    std::unique_ptr<Recommendation> m_lists;
    bool m_byPost = false; // the candidates are those of the chosen post (not of a find)
};

} // namespace staffing
