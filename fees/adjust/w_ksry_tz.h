#pragma once
// "考试中途人员替换和增减": while a published exam runs, the authority replaces
// stopped invigilators of a site by free staff of the exam, adds staff of
// other posts, removes replacements that have not started, and saves both the
// on-duty rows and the free pool at once.
#include "core/base/w_base.h"
#include "fees/adjust/DutyAdjustment.h"

#include <memory>

class QLabel;

namespace core {
class uo_ddlb;
}

namespace fees {

// The free staff of an exam: t_ksry_tj rows without a full site code, with
// the person. Saving deletes the rows placed on duty, by key.
dw::GridDef d_ksry_ap();
// The staff on duty at a site: t_ksry with the person and the person's own
// unit; the duty state is chosen in place.
dw::GridDef d_ksry_zt();

class w_ksry_tz : public core::w_base {
    Q_OBJECT
public:
    explicit w_ksry_tz(QWidget *parent = nullptr);
    ~w_ksry_tz() override;

    QLabel *st_6;
    core::uo_ddlb *ddlb_1; // exams
    QLabel *st_1;
    core::uo_ddlb *ddlb_2; // sites
    QLabel *st_2;
    core::uo_ddlb *ddlb_3; // posts
    dw::GridView *dw_2;    // free staff
    core::uo_picbutton *uo_1; // replace or add
    core::uo_picbutton *uo_2; // remove

    dw::Grid &freeList() const { return *m_free; }
    // The on-duty list shows the invigilator layout (group and position).
    bool invigilatorLayout() const { return m_invigilators; }

protected:
    void open() override;
    int dw_1_itemchanged(int row, const QString &column, const QString &data) override;
    core::WriteOutcome writeChanges() override;
    void cb_2_clicked() override;
    void cb_4_clicked(int ancestorResult) override;

private:
    void chooseExam();
    void chooseSite();
    void choosePost();
    void place();
    void remove();
    void adjusted();
    void stop(const QString &text);
    void failAndClose();

    std::unique_ptr<dw::Grid> m_free;
    bool m_invigilators = true;
};

} // namespace fees
