#pragma once
// "批量打印履职档案" (w_dyda): the staff of the operator's scope, every one
// ticked, narrowed by unit, sorted and searched through the staff dialogs;
// prints the duty archive of every ticked person shown, one print job each,
// after asking once and with a progress dialog that can stop the run.
#include "reports/common/Rights.h"

#include "core/base/w_base.h"

class QLabel;

namespace core {
class uo_ddlb;
}

namespace reports {

class w_dyda : public core::w_base {
    Q_OBJECT
public:
    explicit w_dyda(QWidget *parent = nullptr);

    QLabel *st_1;
    core::uo_ddlb *ddlb_2; // units
    core::uo_picbutton *uo_1;     // sort
    core::uo_picbutton *uo_2;     // find
    core::uo_picbutton *uo_da;    // print
    core::uo_picbutton *uo_all;   // tick all shown
    core::uo_picbutton *uo_clean; // untick all shown

    // The staff numbers of the last print run, in the order printed.
    const QList<qint64> &printed() const { return m_printed; }
    // Where the photo copies go (tests point it elsewhere).
    void setPhotoFolder(const QString &folder) { m_photoFolder = folder; }

protected:
    void open() override;
    int dw_1_itemchanged(int row, const QString &column, const QString &data) override;

private:
    void narrowToUnit();
    void sortByDialog();
    void find();
    void tickShown(int value);
    void print();
    void failAndClose();

    ReportScope m_scope;
    QString m_photoFolder;
    QList<qint64> m_printed;
};

} // namespace reports
