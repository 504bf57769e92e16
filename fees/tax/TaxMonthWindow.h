#pragma once
// What the two after-tax windows share: the tax year `sle_nd` and month
// `ddlb_1` with their checks, the month that the lists show, the invoice
// ticks of the month's records and their roster with its notice `st_zp`, the
// finance right asked when the window opens and before each write, and the
// database error that closes the window.
#include "core/base/w_base.h"
#include "fees/tax/TaxMonth.h"

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;

namespace core {
class uo_ddlb;
}

namespace fees {

class TaxMonthWindow : public core::w_base {
    Q_OBJECT
public:
    explicit TaxMonthWindow(const QString &yearLabel, const QString &monthLabel, QWidget *parent = nullptr);

    QLabel *st_1;
    QLineEdit *sle_nd;     // tax year
    QLabel *st_2;
    core::uo_ddlb *ddlb_1; // tax month
    core::uo_picbutton *uo_6; // tick all
    core::uo_picbutton *uo_7; // untick all
    QLabel *st_zp;            // the roster's notice, over the month's records

    // The month the lists show, once one was chosen.
    const std::optional<TaxMonth> &loadedMonth() const { return m_loaded; }

    // The month choice (also after a changed year): checked, then shown.
    void chooseMonth();
    void tickAll(bool on);

    // Wide enough to show the month's records side by side, within the sheet
    // area of a 1366-pixel screen.
    QSize sizeHint() const override;

protected:
    // The month's records (ticks kp) and the view the roster notice covers.
    virtual dw::Grid &monthList() const = 0;
    virtual QWidget *monthView() const = 0;
    // Fills the lists of the month (m_loaded is set) and sets the buttons.
    virtual void showMonth() = 0;

    // A list of the window on the window's connection.
    std::unique_ptr<dw::Grid> makeList(dw::GridDef def) const;
    // A message titled with the system title; `stop` with the stop sign.
    void note(const QString &text, bool stop = false);
    // The year and month typed, after their messages; nullopt when one is wrong.
    std::optional<TaxMonth> checkedMonth();
    // False (after a message) when the operator has no finance right.
    bool allowed();
    // The database error of sqlca in its box, then the window closes; an exam
    // locked by another client is said so and the window stays.
    void failAndClose();
    // The invoice roster of the ticked persons of the loaded month.
    void printRoster(dw::Grid &roster, const QString &excludedUnit);
    // open(): the right, then the current year.
    bool openMonthWindow();

    std::optional<TaxMonth> m_loaded;

private:
    bool m_yearEdited = false;
};

} // namespace fees
