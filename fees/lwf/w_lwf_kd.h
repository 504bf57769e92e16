#pragma once
// "核算劳务费": an exam site works out the labour fees of its staff for one
// exam — sessions worked, gross fee, meal deduction and net fee per person —
// by hand or by the automatic calculation (one uniform fee per session, or
// the per-session standards of t_lwfbz), fills one meal deduction into every
// row, saves, and submits the list to the authority (or takes the
// submission back while the authority has not audited it).
#include "core/base/w_base.h"

#include "fees/lwf/FeeList.h"
#include "fees/lwf/FeeSave.h"

#include <memory>

class QLabel;
class QPushButton;
class QRadioButton;

namespace core {
class uo_ddlb;
class uo_editmask;
} // namespace core

namespace fees {

// Said when the standards are saved with nothing changed: nothing was written.
inline const QString StandardsUnchanged = QStringLiteral("劳务费发放标准没有修改，没有保存任何数据。");
// Said when the list is exported while fees typed in it are not saved.
inline const QString UnsavedExport = QStringLiteral("劳务费有修改尚未保存，请先保存后再导出！");

class w_lwf_kd : public core::w_base {
    Q_OBJECT
public:
    explicit w_lwf_kd(QWidget *parent = nullptr);
    ~w_lwf_kd() override;

    QLabel *st_6;
    core::uo_ddlb *ddlb_1; // exams
    QLabel *st_1;
    core::uo_ddlb *ddlb_2; // sites
    core::uo_picbutton *uo_1; // export
    QLabel *st_3;
    QLabel *st_5;
    core::uo_ddlb *ddlb_3; // post filter
    QLabel *st_2;
    core::uo_picbutton *uo_2; // automatic calculation
    core::uo_picbutton *uo_3; // submission
    core::uo_picbutton *uo_4; // cancellation of the submission
    QLabel *st_7;
    QLabel *st_8;
    core::uo_editmask *em_1; // meal deduction standard
    dw::GridView *dw_2;      // fee standards
    QRadioButton *rb_1;      // uniform mode
    core::uo_editmask *em_2; // uniform fee
    QRadioButton *rb_2;      // table mode
    QPushButton *pb_1;       // save the standards
    QPushButton *pb_2;       // read the standards again
    QPushButton *pb_3;       // meal-deduction fill

    dw::Grid &standards() const { return *m_standards; }
    // The basis the calculations read from the controls now.
    lwf::FeeBasis basis() const;

protected:
    void open() override;
    int dw_1_itemchanged(int row, const QString &column, const QString &data) override;
    core::WriteOutcome writeChanges() override;
    void cb_2_clicked() override;
    void cb_4_clicked(int ancestorResult) override;

private:
    enum class Actions { None, Editable, Submitted, ReadOnly };
    void chooseExam();
    void chooseSite();
    void choosePost();
    void setActions(Actions actions);
    void showListActions();
    void changed();
    void calculate();
    void fill();
    void submit();
    void withdraw();
    // The export of the site's rows as stored (refused while edits are unsaved).
    void exportList();
    bool moveList(FeeMove move, const QString &failure);
    void reloadList();
    void noteStandardsUsed(const lwf::FeeBasis &b);
    void uniformMode();
    void tableMode();
    void saveStandards();
    bool mayWrite();
    void tell(const QString &text);
    void stop(const QString &text);
    void failAndClose();

    std::unique_ptr<dw::Grid> m_standards;
    int m_examId = 0;
    QString m_site; // the site whose rows the list holds; empty: none
    // The standards the list's unsaved fees were computed from, if any.
    std::optional<lwf::UsedStandards> m_standardsUsed;
};

} // namespace fees
