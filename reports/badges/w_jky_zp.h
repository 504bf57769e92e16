#pragma once
// "打印监考员核对表": the invigilator check sheet of a published exam, by site,
// with the three members of every group and their photos; the photo refresh
// copies the photos from the register first.
#include "reports/badges/Badges.h"
#include "reports/common/ReportWindow.h"

class QLabel;

namespace core {
class ReportPane;
}

namespace reports {

using core::ReportPane;

class w_jky_zp : public ReportWindow {
    Q_OBJECT
public:
    explicit w_jky_zp(QWidget *parent = nullptr);
    ~w_jky_zp() override;

    ReportPane *report_1;
    QLabel *st_zp;
    core::uo_picbutton *uo_1; // photo refresh

    PhotoCounts photoCounts() const { return m_counts; }
    void setPhotoFolder(const QString &folder);

protected:
    std::optional<QStringList> examEntries(db::Sqlca &sqlca, int ksId) override;
    void retrieve(int ksId) override;
    void narrow(const QString &code) override;
    void examChosen() override;

private:
    void refresh();

    QString m_photoFolder;
    PhotoCounts m_counts;
    bool m_examChosen = false;
};

} // namespace reports
