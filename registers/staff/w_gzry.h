#pragma once
// The staff register "工作人员管理": the staff of the operator's scope (all
// units for authority users, the own unit for a unit's user) in the grid
// d_gzry_yh, filtered by unit, found, sorted, imported from and exported to
// files; a person's photo and ID-card images shown and uploaded; a person's
// password reset; the staff of retirement age marked as not to be hired.
#include "core/base/w_base.h"
#include "registers/staff/StaffImages.h"

#include <memory>

class QLabel;

namespace core {
class uo_ddlb;
}

namespace registers {

class StaffPicture;
class StaffRegister;

class w_gzry : public core::w_base {
    Q_OBJECT
public:
    explicit w_gzry(QWidget *parent = nullptr);
    ~w_gzry() override;

    QLabel *st_1;
    core::uo_ddlb *ddlb_2;     // unit filter
    core::uo_picbutton *uo_7;  // retirement marking
    core::uo_picbutton *uo_3;  // password reset
    core::uo_picbutton *uo_4;  // photo upload
    core::uo_picbutton *uo_5;  // ID card front upload
    core::uo_picbutton *uo_6;  // ID card back upload
    core::uo_picbutton *uo_2;  // find
    core::uo_picbutton *uo_1;  // sort
    core::uo_picbutton *pb_input;
    core::uo_picbutton *pb_output;
    StaffPicture *p_zp;
    StaffPicture *p_sfz_z;
    StaffPicture *p_sfz_f;

    StaffRegister &staff() const { return *m_staff; }

protected:
    void open() override;
    void cb_1_clicked() override;
    void cb_2_clicked() override;
    core::WriteOutcome writeChanges() override;
    void dw_1_clicked(int row, const QString &object) override;

private:
    void chooseUnit(int index);
    void find();
    void sortByDialog();
    void importFile();
    void exportList();
    void resetPassword();
    void markRetired();
    void upload(ImageKind kind);
    void showImages(int row);
    StaffPicture *picture(ImageKind kind) const;

    std::unique_ptr<StaffRegister> m_staff;
};

} // namespace registers
