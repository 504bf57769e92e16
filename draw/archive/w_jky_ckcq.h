#pragma once
// "查看抽签结果": the draws of archived exams, read only. The user picks an exam
// and one of its sites, then shows one session's or every session's rooms full
// screen, exports the site's draw or prints its registration sheet.
#include "core/base/w_base.h"

#include <array>

class QLabel;

namespace core {
class uo_ddlb;
}

namespace draw {

class w_jky_ckcq : public core::w_base {
    Q_OBJECT
public:
    explicit w_jky_ckcq(QWidget *parent = nullptr);

    QLabel *st_6;
    core::uo_ddlb *ddlb_1; // archived exams
    QLabel *st_1;
    core::uo_ddlb *ddlb_2; // sites
    std::array<QLabel *, 10> st_session;                  // "第1场" … "第10场" (st_2 … st_5, st_7 … st_12)
    std::array<core::uo_picbutton *, 10> uo_session;      // "查看" (uo_6 … uo_10, uo_16 … uo_20)
    core::uo_picbutton *uo_21; // all sessions
    core::uo_picbutton *uo_1;  // export
    core::uo_picbutton *uo_32; // print the sheet

protected:
    void open() override;

private:
    void chooseExam();
    void chooseSite();
    void showSession(int session);
    void exportDraw();
    void printSheet();
    void failAndClose();
    void enableButtons(bool on);

    int examId() const;
    QString site() const;
};

} // namespace draw
