#pragma once
// "监考员抽签定考场": session by session, the rooms of a site are drawn by lot
// among its invigilator groups that take part. A site's own users draw;
// authority users view and clear the draws. Each session's draw, the view of
// one or all sessions and their export start here; the draw and the views
// open the full-screen draw display.
#include "core/base/w_base.h"
#include "platform/Random.h"

#include <functional>
#include <memory>

class QLabel;

namespace core {
class uo_ddlb;
class uo_editmask;
} // namespace core

namespace draw {

namespace room {
class DrawSite;
}

class w_jky_cq : public core::w_base {
    Q_OBJECT
public:
    explicit w_jky_cq(QWidget *parent = nullptr);
    ~w_jky_cq() override;

    QLabel *st_6;
    core::uo_ddlb *ddlb_1; // exams
    QLabel *st_1;
    core::uo_ddlb *ddlb_2; // sites
    core::uo_picbutton *uo_1;  // draw
    core::uo_picbutton *uo_6;  // view this session
    dw::GridView *dw_2;        // the session's groups and rooms
    core::uo_picbutton *uo_21; // view all sessions
    core::uo_picbutton *uo_22; // clear this session and the later ones
    core::uo_picbutton *uo_32; // print the draw sheet
    dw::GridView *dw_3;        // the sheet of all sessions (export)
    QLabel *st_13;
    core::uo_ddlb *ddlb_3; // draw method
    QLabel *st_14;
    core::uo_ddlb *ddlb_4; // sessions
    QLabel *st_2;
    QLabel *st_kc;             // rooms of the session
    core::uo_picbutton *uo_2;  // export this session
    core::uo_picbutton *uo_3;  // export all sessions
    QLabel *st_3;
    core::uo_editmask *em_1; // start room
    QLabel *st_why;          // why 开始抽签 is off, while it is

    room::DrawSite &site() const { return *m_site; }

    // The generator of each draw: by default the program's one, seeded from
    // the system's entropy once.
    std::function<std::unique_ptr<platform::RandomSource>()> randomSource = platform::runRandom;

protected:
    void open() override;

private:
    void chooseExam();
    void chooseSite();
    void chooseSession();
    void startDraw();
    void clearDraw();
    void showSession(int session);
    void exportSession();
    void exportAll();
    void printSheet();
    void keepStartRoomInRange();
    void sortGroups(const QString &object);
    // Shows the session's groups (after the site's grid was replaced).
    void showGroups();
    void setSessionButtons(bool on);
    // Says in st_why what 开始抽签 waits for, or who draws, while it is off.
    void explainDraw();
    void failAndClose(const QString &error);

    std::unique_ptr<room::DrawSite> m_site;
};

} // namespace draw
