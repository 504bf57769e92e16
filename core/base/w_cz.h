#pragma once
// The find dialog "设定查找条件": fifteen conditions on the staff record. The
// caller opens it modally; afterwards `sx_cg` 1 means `sx_tj` holds the
// condition (the grid filter text), 0 means the user closed it without
// searching (or a code list could not be read).
//
//   core::w_cz::openModal(this);
//   if (core::app().sx_cg == 1) { grid.setFilter(core::app().sx_tj); grid.filter(); }
//
// A unit or exam-site user may search his own unit only.
#include "core/base/FindCondition.h"

#include <QDialog>

namespace core {

class uo_ddlb;
class uo_dh_edit;
class uo_editmask;
class uo_picbutton;

class w_cz : public QDialog {
    Q_OBJECT
public:
    explicit w_cz(QWidget *parent = nullptr);

    // Opens the dialog modally and returns when it has closed.
    static void openModal(QWidget *parent = nullptr);

    // What the fields hold now (list codes from the entries' item data).
    FindFields fields() const;

    uo_editmask *em_1, *em_2;
    uo_dh_edit *sle_1, *sle_2, *sle_3, *sle_5, *sle_6, *sle_7;
    uo_ddlb *ddlb_1, *ddlb_3, *ddlb_5, *ddlb_8, *ddlb_9, *ddlb_10, *ddlb_11;
    uo_picbutton *uo_1, *uo_2;

protected:
    // Resets the hand-over globals and fills the code lists; false when a list
    // could not be read (the dialog then closes).
    virtual bool openEvent();
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void uo_1_clicked();
    void uo_2_clicked();
    bool fill(uo_ddlb *list, const QString &sql, const QVariantList &params, uo_ddlb *twin = nullptr);

    bool m_opened = false;
};

} // namespace core

using core::w_cz;
