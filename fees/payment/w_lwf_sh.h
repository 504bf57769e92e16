#pragma once
// "发放税后劳务费": a tax month's records, the exams taxed into it, paying
// and suspending the month, the printed summary, the bank payment file and
// the invoice roster of the ticked persons.
#include "fees/payment/Payment.h"
#include "fees/tax/TaxMonthWindow.h"

#include <memory>

namespace fees {

class w_lwf_sh : public TaxMonthWindow {
    Q_OBJECT
public:
    explicit w_lwf_sh(QWidget *parent = nullptr);
    ~w_lwf_sh() override;

    core::uo_picbutton *uo_4; // pay
    core::uo_picbutton *uo_5; // suspend
    core::uo_picbutton *uo_2; // invoice roster
    core::uo_picbutton *uo_1; // print summary
    core::uo_picbutton *uo_3; // export summary
    dw::GridView *dw_4;       // the month's exams

    dw::Grid &exams() const { return *m_exams; }
    dw::Grid &sheet() const { return *m_sheet; }   // dw_2, never shown
    dw::Grid &roster() const { return *m_roster; } // dw_3, never shown
    QString sheetTitle() const { return m_title; }

    void pay(bool paid);
    void printSheet();
    void exportSheet();

protected:
    void open() override;
    int dw_1_itemchanged(int row, const QString &column, const QString &data) override;
    dw::Grid &monthList() const override { return *grid(); }
    QWidget *monthView() const override { return dw_1; }
    void showMonth() override;

private:
    void paidState(bool paid);
    // True for Done; else the refusal or the database error is shown and the
    // month shown again as stored (or the window closes).
    bool answered(const db::WriteOutcome &outcome);
    // The sheet read again for a print or an export; false (said) when it
    // may not be handed out.
    bool sheetAtAction();

    std::unique_ptr<dw::Grid> m_exams, m_sheet, m_roster;
    QString m_title;
    SheetFigures m_shown; // the sheet as the month was last shown
};

} // namespace fees
