#pragma once
// "手工调配监考员": the exam authority completes and corrects the arrangement
// of an exam's invigilators by hand: it picks an exam and a site, sees the
// site's groups (positions 甲, 乙, 丙) beside the free audited invigilators,
// places, replaces and removes them, clears a site, narrows the groups to one
// check kind, finds a person by name, prints and exports the groups, and saves.
#include "core/base/w_base.h"

#include <memory>

class QLabel;

namespace dw {
class BandView;
}

namespace core {
class uo_ddlb;
class uo_dh_edit;
}

namespace staffing {

class Arrangement;

class w_sgdp_jk : public core::w_base {
    Q_OBJECT
public:
    explicit w_sgdp_jk(QWidget *parent = nullptr);
    ~w_sgdp_jk() override;

    QLabel *st_6, *st_1, *st_2, *st_3, *st_4, *st_5;
    core::uo_ddlb *ddlb_1, *ddlb_2, *ddlb_3;
    dw::BandView *dw_2;
    core::uo_picbutton *uo_1, *uo_2, *uo_3, *uo_4, *uo_5, *uo_6;
    QLabel *st_zb, *st_jyb, *st_xh, *st_xmxb;
    core::uo_dh_edit *sle_1;

    dw::Grid &groups() const { return *m_groups; }
    Arrangement &arrangement() const { return *m_arr; }

    // The window's handlers, also reached by the tests.
    void chooseExam(int index);
    void chooseSite();
    void chooseCheck();
    void gridClicked(int row, const QString &object);
    void gridDoubleClicked(int row, const QString &object);
    void poolDoubleClicked(int row, const QString &object);
    void placeChosen();
    void removeChosen();
    void clearSite();
    void findByName();
    void exportGroups();
    void printGroups();

protected:
    void open() override;
    void dw_1_clicked(int row, const QString &object) override;
    void cb_2_clicked() override;
    void cb_4_clicked(int ancestorResult) override;
    core::WriteOutcome writeChanges() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choosePerson(int row);
    void markChanged(bool lockExam);
    void showLayout();

    std::unique_ptr<dw::Grid> m_groups;
    std::unique_ptr<Arrangement> m_arr;
    int m_examIndex = -1;
};

} // namespace staffing
