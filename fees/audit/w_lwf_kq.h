#pragma once
// "审核劳务费": the authority audits the fees a site submitted for an exam,
// cancels the audit, keeps remarks on the fee rows, and exports the site's
// bank payment file or prints the payment sheet once the fees are audited.
#include "fees/audit/FeeSiteWindow.h"

class QLineEdit;

namespace fees {

class w_lwf_kq : public FeeSiteWindow {
    Q_OBJECT
public:
    explicit w_lwf_kq(QWidget *parent = nullptr);

    QLabel *st_4;
    QLineEdit *sle_1; // title of the payment sheet
    core::uo_picbutton *uo_2;    // refresh
    core::uo_picbutton *uo_save; // save remarks
    core::uo_picbutton *uo_3;    // audit all
    core::uo_picbutton *uo_4;    // cancel the audit
    core::uo_picbutton *uo_1;    // export the bank file
    core::uo_picbutton *uo_5;    // print the payment sheet
    QLabel *st_2;

    void chooseExam();
    void chooseSite();
    void refresh();
    void audit(bool cancel);
    void saveRemarks();
    void exportSheet();
    void printSheet();

protected:
    void open() override;

private:
    bool allowed();
    // Reads the sheet again with its titles and row numbers.
    void prepareSheet();
    void outputButtons(bool on);
};

} // namespace fees
