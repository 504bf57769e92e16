#pragma once
// The password reset window "密码初始化": choose a user type and an account,
// type your own password, and the account gets the default password back.
// The administrator resets the authority's users and the units; the other
// authority users reset units and exam sites only.
#include <QWidget>

class QLabel;

namespace core {
class uo_ddlb;
class uo_dh_edit;
class uo_picbutton;
} // namespace core

namespace maintenance {

class w_cshmm : public QWidget {
    Q_OBJECT
public:
    explicit w_cshmm(QWidget *parent = nullptr);

    QLabel *st_5;
    core::uo_ddlb *ddlb_1; // user type
    QLabel *st_2;
    core::uo_ddlb *ddlb_2; // account
    QLabel *st_4;
    core::uo_dh_edit *sle_1; // the operator's own password
    core::uo_picbutton *uo_1;
    core::uo_picbutton *uo_2;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void open();
    void typeChosen();
    void resetClicked();
    void closeWindow();

    bool m_opened = false;
};

} // namespace maintenance
