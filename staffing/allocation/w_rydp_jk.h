#pragma once
// "随机调配监考员": the exam authority prepares the allocation of an exam's
// audited invigilators to its sites: each site's demand and allocation
// order, each unit's recruited, placed and free invigilators, the units each
// site may draw from (range plan, page 1) or the men and women each unit gives
// to each site (quota plan, page 2, stored in t_jky_dp), and the options of
// the run, whose tally preview shows what the run would leave.
#include "core/base/w_base.h"

#include <memory>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QTabWidget;

namespace core {
class uo_ddlb;
}
namespace platform {
class RandomSource;
}

namespace staffing {

class AllocationPlan;

class w_rydp_jk : public core::w_base {
    Q_OBJECT
public:
    explicit w_rydp_jk(QWidget *parent = nullptr);
    ~w_rydp_jk() override;

    QLabel *st_6;
    core::uo_ddlb *ddlb_1; // exams
    QProgressBar *j_d;
    core::uo_picbutton *cb_ks; // the run
    dw::GridView *dw_2;        // unit tally
    dw::GridView *dw_3;        // invigilator pool (hidden)
    QGroupBox *gb_3;
    QCheckBox *cbx_1, *cbx_2, *cbx_4;
    QTabWidget *fa;
    QWidget *fa1, *fa2;
    dw::GridView *dw_5;     // allowed units (fa1)
    core::uo_picbutton *uo_3, *uo_4;
    dw::GridView *dw_4;     // quota plan (fa2)
    core::uo_picbutton *uo_1, *uo_2, *uo_5;

    AllocationPlan &plan() const { return *m_plan; }
    // 1 while the quota plan holds changes that are not saved.
    int x_g2() const { return m_x_g2; }
    bool quotaPage() const;
    // The draws of the runs; null (the default) seeds a generator from the
    // system's entropy for every run.
    void setRandomSource(platform::RandomSource *random) { m_random = random; }

    // Wide enough for the site list's columns beside the plan pages, within
    // the sheet area of a 1366-pixel screen.
    QSize sizeHint() const override;

protected:
    void open() override;
    int dw_1_itemchanged(int row, const QString &column, const QString &data) override;
    void dw_1_clicked(int row, const QString &object) override;

private:
    void chooseExam(int index);
    // Stores the plan's changes; says so when `announce` (the save button),
    // not when choosing an exam completed the plan with rows of zeros.
    void saveQuota(bool announce = true);
    void refreshQuota();
    void clearQuota();
    int quotaItemChanged(int row, const QString &column, const QString &data);
    void quotaClicked(int row, const QString &object);
    void pageChanged();
    // The tally preview of the option cbx_1.
    void preview();
    void markQuotaChanged();
    // The allocation run of cb_ks.
    void run();
    // The name of a unit; nullopt after a database error.
    std::optional<QString> unitName(const QString &code);

    std::unique_ptr<AllocationPlan> m_plan;
    int m_x_g2 = 0;
    int m_examIndex = -1;
    platform::RandomSource *m_random = nullptr;
};

} // namespace staffing
