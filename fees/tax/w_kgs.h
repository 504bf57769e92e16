#pragma once
// "核算税后劳务费": the exams whose fees are all audited and not yet taxed,
// ticked for the computation of a tax year and month; the month's records
// with their invoice ticks; one person's fee lines; clearing a month that is
// not paid, the rate table, the tax filing export and the invoice roster.
#include "fees/tax/TaxMonthWindow.h"

#include <memory>

namespace fees {

class w_kgs : public TaxMonthWindow {
    Q_OBJECT
public:
    explicit w_kgs(QWidget *parent = nullptr);
    ~w_kgs() override;

    core::uo_picbutton *uo_4; // rates
    core::uo_picbutton *uo_1; // compute
    core::uo_picbutton *uo_3; // clear
    core::uo_ddlb *ddlb_2;    // export scope
    core::uo_picbutton *uo_5; // export
    core::uo_picbutton *uo_2; // invoice roster
    dw::GridView *dw_2;       // the month's records
    dw::GridView *dw_4;       // one person's fee lines

    dw::Grid &taxList() const { return *m_tax; }
    dw::Grid &feeLines() const { return *m_fees; }
    dw::Grid &roster() const { return *m_roster; }  // dw_3, never shown
    dw::Grid &filing() const { return *m_filing; }  // dw_5, never shown
    // The handlers, as the buttons raise them.
    void compute();
    void clear();
    void exportFiling();

protected:
    void open() override;
    int dw_1_itemchanged(int row, const QString &column, const QString &data) override;
    dw::Grid &monthList() const override { return *m_tax; }
    QWidget *monthView() const override;
    void showMonth() override;

private:
    void monthButtons(bool hasRecords);

    std::unique_ptr<dw::Grid> m_tax, m_fees, m_roster, m_filing;
};

} // namespace fees
