#pragma once
// The work-badge windows "打印工作证": pick an exam, a site and a post, tick
// people in the staff list and print one badge per ticked person of the
// chosen site, with the photo from the register. w_ksry_gzz_tq works on the
// staff allocated before publication, w_ksry_gzz on the staff on duty.
#include "reports/badges/Badges.h"

#include "core/base/w_base.h"
#include "platform/report/RowSource.h"

#include <memory>

class QLabel;

namespace core {
class uo_ddlb;
}

namespace reports {

class BadgeWindow : public core::w_base {
    Q_OBJECT
public:
    QLabel *st_6, *st_1, *st_2;
    core::uo_ddlb *ddlb_1; // exams
    core::uo_ddlb *ddlb_2; // sites
    core::uo_ddlb *ddlb_3; // posts
    QLabel *st_zp;         // download notice
    core::uo_picbutton *uo_2; // tick all
    core::uo_picbutton *uo_3; // clear the ticks
    core::uo_picbutton *uo_1; // print

    BadgeSource source() const { return m_source; }
    // The badges of the last print run and their photo counts.
    std::shared_ptr<const rpt::TableRows> badgeRows() const { return m_badges; }
    PhotoCounts photoCounts() const { return m_counts; }
    // Where the photo copies go (tests point it elsewhere).
    void setPhotoFolder(const QString &folder) { m_photoFolder = folder; }

protected:
    BadgeWindow(BadgeSource source, QWidget *parent);
    void open() override;
    int dw_1_itemchanged(int row, const QString &column, const QString &data) override;

private:
    void chooseExam();
    void chooseSite();
    void choosePost();
    void tickAll(const QString &value);
    void print();
    // The download notice over the list, sized to `text`, painted now.
    void showNotice(const QString &text);
    bool fail();

    BadgeSource m_source;
    ReportScope m_scope;
    QString m_photoFolder;
    std::shared_ptr<rpt::TableRows> m_badges;
    PhotoCounts m_counts;
};

class w_ksry_gzz_tq : public BadgeWindow {
    Q_OBJECT
public:
    explicit w_ksry_gzz_tq(QWidget *parent = nullptr);
};

class w_ksry_gzz : public BadgeWindow {
    Q_OBJECT
public:
    explicit w_ksry_gzz(QWidget *parent = nullptr);
};

} // namespace reports
