#pragma once
// The frame of the report windows: the exam list `ddlb_1` filled at opening
// with the published exams the operator may see, the unit or site list
// `ddlb_3` filled when an exam is chosen ("--------- 全部" and the exam's
// units or sites for authority users, only the own unit for unit users), and
// the export button `pb_output`. The window's grids sit behind previews; the
// descendant retrieves them for an exam and narrows them to a code.
#include "core/base/w_base.h"
#include "reports/common/Lists.h"
#include "reports/common/Rights.h"

#include <optional>

class QLabel;

namespace core {
class uo_ddlb;
}

namespace reports {

class ReportWindow : public core::w_base {
    Q_OBJECT
public:
    QLabel *st_6;
    core::uo_ddlb *ddlb_1; // exams
    QLabel *st_3;
    core::uo_ddlb *ddlb_3; // units or sites
    core::uo_picbutton *pb_output;

    bool archived() const { return m_archived; }

protected:
    struct Kind {
        bool archived = false;
        UnitExams unitExams = UnitExams::OwnStaff;
        QString listLabel;  // label of ddlb_3
        QString exportTip;  // tip of pb_output
    };
    ReportWindow(const Kind &kind, dw::GridDef definition, QWidget *parent);

    void open() override;
    const ReportScope &scope() const { return m_scope; }

    // The units or sites of the exam that follow the all entry; nullopt after
    // a database error.
    virtual std::optional<QStringList> examEntries(db::Sqlca &sqlca, int ksId) = 0;
    // Reads the exam's rows into every grid of the window.
    virtual void retrieve(int ksId) = 0;
    // Narrows every grid to a unit or site code (empty: all) and sorts it.
    virtual void narrow(const QString &code) = 0;
    // The exam's rows are in and narrowed to the chosen entry.
    virtual void examChosen() {}

private:
    void chooseExam();
    void failAndClose();

    Kind m_kind;
    bool m_archived;
    ReportScope m_scope;
};

} // namespace reports
