#pragma once
// "查看履职档案" (w_da): the duty archives of the archived exams. The page
// "按考试项目查看" lists the duties of one exam, narrowed by post and by the
// staff's own unit, sorted on a header click and exported; the page
// "按工作人员查看" lists the staff of the operator's scope, shows the duties
// of the person clicked, narrowed by exam and post, and prints the person's
// archive with the photo. Unit users see their own unit's staff only.
#include "reports/common/Rights.h"

#include "core/base/w_base.h"

#include <memory>

class QLabel;
class QTabWidget;

namespace core {
class uo_ddlb;
}

namespace reports {

class w_da : public core::w_base {
    Q_OBJECT
public:
    explicit w_da(QWidget *parent = nullptr);
    ~w_da() override;

    QTabWidget *tab_1;
    QWidget *ksjh, *ksry; // the pages
    // page ksjh
    QLabel *st_2, *st_3, *st_5;
    core::uo_ddlb *ddlb_1; // archived exams
    core::uo_ddlb *ddlb_3; // posts
    core::uo_ddlb *ddlb_5; // the staff's own units
    dw::GridView *dw_2;
    core::uo_picbutton *pb_output;
    // page ksry
    QLabel *st_1, *st_7, *st_8;
    core::uo_ddlb *ddlb_4; // units of the staff list
    core::uo_ddlb *ddlb_7; // the person's exams
    core::uo_ddlb *ddlb_8; // the person's posts
    dw::GridView *dw_3, *dw_4;
    core::uo_picbutton *uo_da;

    dw::Grid &examDuties() const { return *m_exam; }
    dw::Grid &staff() const { return *m_staff; }
    dw::Grid &personDuties() const { return *m_duties; }
    // The person whose archive the print button prints (0: none chosen yet).
    qint64 chosenPerson() const { return m_person; }
    // Where the photo copies go (tests point it elsewhere).
    void setPhotoFolder(const QString &folder) { m_photoFolder = folder; }

protected:
    void open() override;

private:
    void chooseExam();
    void narrowExam();
    void staffClicked(int row, const QString &object);
    void choosePerson(int row);
    void endChoice();
    void narrowStaff();
    void narrowDuties();
    void print();
    void failAndClose();

    std::unique_ptr<dw::Grid> m_exam, m_staff, m_duties;
    ReportScope m_scope;
    QString m_photoFolder;
    qint64 m_person = 0;
};

} // namespace reports
