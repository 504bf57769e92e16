#pragma once
// The clearing window "清除数据库": three pages — the whole database, one exam
// plan chosen in a list, or chosen kinds of data along the chain of ten boxes.
// Each clear asks three times, then runs as one transaction; a database error
// is shown and closes the window with nothing changed.
#include "maintenance/clear/Clearing.h"
#include "maintenance/clear/KindChain.h"

#include "core/base/w_base.h"

#include <array>
#include <memory>

class QCheckBox;
class QLabel;
class QTabWidget;

namespace maintenance {

class w_csh : public core::w_base {
    Q_OBJECT
public:
    explicit w_csh(QWidget *parent = nullptr);
    ~w_csh() override;

    QTabWidget *tab_1;
    QWidget *t_1;
    QWidget *t_2;
    QWidget *t_3;
    QLabel *st_2; // busy banner
    core::uo_picbutton *uo_1;
    dw::GridView *dw_2;
    QLabel *st_1;
    QLabel *st_bh;
    QLabel *st_mc;
    core::uo_picbutton *uo_2;
    std::array<QCheckBox *, 10> c{}; // c1 … c10
    core::uo_picbutton *uo_3;

    dw::Grid *examList() const { return m_exams.get(); }
    // The texts of the ten boxes.
    static QString kindLabel(int index);

protected:
    void open() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void uo_1_clicked();
    void uo_2_clicked();
    void uo_3_clicked();
    void dw_2_clicked(int row, const QString &object);
    void kindToggled(int index);
    // Whether the operator may clear; tells him when not.
    bool allowed();
    // Banner and disabled window while `work` runs; the outcome's message.
    db::WriteOutcome busy(const std::function<db::WriteOutcome()> &work);
    // Tells why a clear stored nothing; false when it was Done.
    bool failed(const db::WriteOutcome &outcome);

    std::unique_ptr<dw::Grid> m_exams;
    ShownExam m_shown; // the exam chosen in the list, as it showed it
};

} // namespace maintenance
