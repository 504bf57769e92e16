#pragma once
// "随机选聘监考员": for the chosen exam, the invigilator demand of its sites
// and the tally of invigilators recommended or recruited so far; below, the
// two ways to recruit at random: a number of men and women from the ticked
// units, or per-unit quotas. The start button checks the request, reads the
// pool, draws and stores the people drawn in one transaction.
#include "core/base/w_base.h"

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QRadioButton;

namespace core {
class uo_ddlb;
class uo_editmask;
}
namespace platform {
class RandomSource;
}

namespace staffing {

struct RecruitRequest;

class w_sjxp : public core::w_base {
    Q_OBJECT
public:
    explicit w_sjxp(QWidget *parent = nullptr);
    ~w_sjxp() override;

    // Room for the unit list with long names, within a 1366-pixel screen.
    QSize sizeHint() const override;

    QLabel *st_6;
    core::uo_ddlb *ddlb_1; // exams
    dw::GridView *dw_3;    // tally
    QRadioButton *rb_1, *rb_2;
    QLabel *st_1, *st_zrs, *st_3, *st_4;
    core::uo_editmask *em_1, *em_2;
    dw::GridView *dw_5; // units to tick
    dw::GridView *dw_2; // quotas
    core::uo_picbutton *cb_ks;
    QProgressBar *j_d;

    dw::Grid &tally() const { return *m_tally; }
    dw::Grid &units() const { return *m_units; }
    dw::Grid &quotas() const { return *m_quotas; }

    // The random source of the next runs (a fresh system one per run when
    // none is set).
    std::function<std::unique_ptr<platform::RandomSource>()> randomSource;

protected:
    void open() override;

private:
    void chooseExam();
    void showTotal();
    void setQuotaMode(bool on);
    void run();
    RecruitRequest request() const;

    std::unique_ptr<dw::Grid> m_tally, m_units, m_quotas;
    int m_examId = 0;
};

} // namespace staffing
