#pragma once
// Sites and rooms "设置考点和考场": for one current exam the sites with their
// invigilators per room, reserve groups and rooms per session, showing as
// many session columns as the exam has sessions.
#include "registers/sites/SiteGrid.h"

#include "core/base/w_base.h"

class QLabel;

namespace core {
class uo_ddlb;
}

namespace registers {

class w_kcsz : public core::w_base {
    Q_OBJECT
public:
    explicit w_kcsz(QWidget *parent = nullptr);

    QLabel *st_6;
    core::uo_ddlb *ddlb_1;    // exam
    core::uo_picbutton *uo_3; // add a site
    core::uo_picbutton *uo_4; // delete the current site

    // Where the session columns stand now.
    const SessionLayout &sessionLayout() const { return m_layout; }

protected:
    void open() override;
    void cb_2_clicked() override;
    void cb_4_clicked(int ancestorResult) override;
    int dw_1_itemchanged(int row, const QString &column, const QString &data) override;
    core::WriteOutcome writeChanges() override;

private:
    void chooseExam();
    void addSite();
    void deleteSite();
    void applyLayout();

    SessionLayout m_layout = designLayout();
};

} // namespace registers
