#pragma once
// The code tables "代码管理": unit types, posts and bank branches, one table at
// a time, chosen in a list that stays locked while the grid holds unsaved
// changes. Only the system administrator changes them; everyone else reads.
#include "core/base/w_base.h"

class QLabel;

namespace core {
class uo_ddlb;
}

namespace registers {

class w_jcsj : public core::w_base {
    Q_OBJECT
public:
    explicit w_jcsj(QWidget *parent = nullptr);

    // Wide enough for the widest of the tables' columns, within a
    // 1366-pixel screen.
    QSize sizeHint() const override;

    QLabel *st_1;
    core::uo_ddlb *ddlb_1; // the table

protected:
    void open() override;
    void cb_1_clicked() override;
    void cb_2_clicked() override;
    void cb_3_clicked() override;
    void cb_4_clicked(int ancestorResult) override;
    int dw_1_itemchanged(int row, const QString &column, const QString &data) override;
    core::WriteOutcome writeChanges() override;

private:
    void chooseTable(int index);
    void showTable(int table);
    void updateDeleteButton();
    bool restricted() const;

    int m_listWidth = 0; // the widest table's columns side by side
};

} // namespace registers
