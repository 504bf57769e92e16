#pragma once
// The twin performance windows over the staff on duty of one exam site:
// "履职情况记载" (w_ksry_pj), where the site or the authority records each
// person's evaluation and duty remarks, and "履职情况审核" (w_ksry_pjsh),
// where the authority audits the records. The twins share the exam, site,
// post (and, when auditing, result) choices, the list and its bulk commands.
#include "core/base/w_base.h"

class QLabel;

namespace core {
class uo_ddlb;
}

namespace fees {

// The recording list: pjdm and lzqk are typed and saved.
dw::GridDef d_ksry_pj();
// The audit list: only sh is typed and saved.
dw::GridDef d_ksry_pjsh();

class PerformanceWindow : public core::w_base {
    Q_OBJECT
public:
    enum class Kind { Recording, Audit };

    QLabel *st_6;
    core::uo_ddlb *ddlb_1; // exams
    QLabel *st_1;
    core::uo_ddlb *ddlb_2; // sites
    QLabel *st_2;
    core::uo_ddlb *ddlb_3; // posts
    core::uo_picbutton *uo_1; // uniform evaluation, or all passed
    QLabel *st_3;
    core::uo_ddlb *ddlb_4; // evaluation to apply, or result filter
    core::uo_picbutton *uo_2 = nullptr; // all not audited (audit only)

    Kind kind() const { return m_kind; }

protected:
    explicit PerformanceWindow(Kind kind, QWidget *parent = nullptr);

    void open() override;
    int dw_1_itemchanged(int row, const QString &column, const QString &data) override;
    core::WriteOutcome writeChanges() override;
    void cb_2_clicked() override;
    void cb_4_clicked(int ancestorResult) override;

private:
    bool auditing() const { return m_kind == Kind::Audit; }
    void chooseExam();
    void chooseSite();
    void choosePost();
    void setAll(const QString &column, const QString &value);
    void changed();
    void refuse(const QString &text);
    void failAndClose();

    Kind m_kind;
};

class w_ksry_pj : public PerformanceWindow {
    Q_OBJECT
public:
    explicit w_ksry_pj(QWidget *parent = nullptr) : PerformanceWindow(Kind::Recording, parent) {}
};

class w_ksry_pjsh : public PerformanceWindow {
    Q_OBJECT
public:
    explicit w_ksry_pjsh(QWidget *parent = nullptr) : PerformanceWindow(Kind::Audit, parent) {}
};

} // namespace fees
