#pragma once
// The blacklist "黑名单管理": the staff list to pick a person from, the entry
// of a new bar as a sentence (编号 … 姓名 … 因为 … 自 … 至 … 禁止参与考试工作。)
// and the list of bars. Authority users record and remove bars; a unit's
// user sees the own unit's staff and their bars only.
#include "core/base/w_base.h"

#include <memory>

class QLabel;

namespace core {
class uo_ddlb;
class uo_dh_edit;
class uo_editmask;
} // namespace core

namespace registers {

class Blacklist;

class w_hmd : public core::w_base {
    Q_OBJECT
public:
    explicit w_hmd(QWidget *parent = nullptr);
    ~w_hmd() override;

    QLabel *st_1;
    core::uo_ddlb *ddlb_2;    // unit filter of the staff list
    core::uo_picbutton *uo_2; // find
    core::uo_picbutton *uo_1; // sort
    dw::GridView *dw_2;       // the staff list
    QLabel *st_2, *st_bh, *st_3, *st_xm, *st_6;
    core::uo_dh_edit *sle_1;  // reason
    QLabel *st_4;
    core::uo_editmask *em_6;  // first day
    QLabel *st_17;
    core::uo_editmask *em_7;  // last day
    QLabel *st_7;
    core::uo_picbutton *cb_add;
    core::uo_picbutton *cb_del;

    Blacklist &blacklist() const { return *m_list; }

protected:
    void open() override;
    void dw_1_clicked(int row, const QString &object) override;

private:
    void chooseUnit(int index);
    void find();
    void sortByDialog();
    void staffClicked(int row, const QString &object);
    void record();
    void remove();

    std::unique_ptr<Blacklist> m_list;
    // The current row of the bar list is one the user chose: clicked there,
    // or found for the person picked. Removing takes only such a row.
    bool m_barChosen = false;
    QString m_pickedSfzh; // the identity card of the person picked, as the list showed it
};

} // namespace registers
