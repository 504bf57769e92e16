#pragma once
// "勾选参加抽签的监考员": for one site of an exam, which invigilator groups take
// part in the room draw of each session. Only the sessions with rooms at the
// site that are not drawn yet are offered; the ticks are saved as the groups'
// session marks (999 takes part, -1 does not).
#include "core/base/w_base.h"

#include <memory>

class QLabel;

namespace core {
class uo_ddlb;
class uo_editmask;
} // namespace core

namespace draw {

class Participation;

class w_jky_gx : public core::w_base {
    Q_OBJECT
public:
    explicit w_jky_gx(QWidget *parent = nullptr);
    ~w_jky_gx() override;

    QLabel *st_6;
    core::uo_ddlb *ddlb_1; // exams
    QLabel *st_1;
    core::uo_ddlb *ddlb_2; // sites
    dw::GridView *dw_2;    // groups and their ticks
    QLabel *st_2;
    core::uo_editmask *em_1; // session the tick-all buttons act on
    core::uo_picbutton *uo_2; // tick all
    core::uo_picbutton *uo_3; // untick all
    core::uo_picbutton *uo_1; // export
    core::uo_picbutton *uo_save;
    core::uo_picbutton *uo_refresh;

    Participation &participation() const { return *m_participation; }

protected:
    void open() override;

private:
    void chooseExam();
    void loadSite();
    void markChanged();
    void keepSessionInRange();
    void tickAll(bool on);
    void save();
    void refresh();
    void exportSheet();

    std::unique_ptr<Participation> m_participation;
    int m_examIndex = -1;
};

} // namespace draw
