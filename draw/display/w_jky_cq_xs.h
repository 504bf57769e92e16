#pragma once
// "监考员抽签结果": the draw of one site shown over the whole screen, as it would
// print, in newspaper columns: one session's rooms, or every drawn session
// side by side. The user chooses the columns across and the rows per column;
// the window writes nothing.
#include "draw/common/DisplayRequest.h"
#include "draw/display/DisplayLayout.h"

#include "core/base/w_base.h"
#include "platform/report/Report.h"

class QLabel;

namespace core {
class uo_ddlb;
class uo_editmask;
} // namespace core

namespace rpt {
class PreviewWidget;
}

namespace draw {

class w_jky_cq_xs : public core::w_base, public DisplayTarget {
    Q_OBJECT
public:
    explicit w_jky_cq_xs(QWidget *parent = nullptr);
    ~w_jky_cq_xs() override;

    QLabel *st_6;
    core::uo_ddlb *ddlb_1; // newspaper columns "1栏" … "4栏"
    QLabel *st_1;
    core::uo_editmask *em_1; // rows per column, 10 … 33
    rpt::PreviewWidget *report_1;

    // Reads the site's groups and lays the display out.
    void showDraw(const DisplayRequest &request) override;

    const display::Display &display() const { return m_display; }
    const rpt::Report &report() const { return m_report; }

private:
    void chooseColumns();
    void chooseRows();
    void refresh();

    display::Display m_display;
    rpt::Report m_report;
};

} // namespace draw
