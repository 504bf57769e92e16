#pragma once
// Archiving an exam "数据归档": the user chooses an exam whose fees are all
// audited or paid, looks at its staff's evaluations by site, post and result,
// and archives it once no evaluation is left unaudited.
#include "core/base/w_base.h"

class QLabel;

namespace core {
class uo_ddlb;
}

namespace registers {

class w_ksry_gd : public core::w_base {
    Q_OBJECT
public:
    explicit w_ksry_gd(QWidget *parent = nullptr);

    QLabel *st_6, *st_1, *st_2, *st_3;
    core::uo_ddlb *ddlb_1; // exam
    core::uo_ddlb *ddlb_2; // site filter
    core::uo_ddlb *ddlb_3; // post filter
    core::uo_ddlb *ddlb_4; // evaluation filter
    core::uo_picbutton *uo_1; // archive

protected:
    void open() override;
    void cb_2_clicked() override;
    void cb_4_clicked(int ancestorResult) override;
    int dw_1_itemchanged(int row, const QString &column, const QString &data) override;

private:
    void chooseExam();
    void applyFilter();
    void archive();
};

} // namespace registers
