#pragma once
// The change-password window: the logged-in user changes the own password.
#include "core/dialogs/ChangePassword.h"

#include <QWidget>

class QLabel;

namespace core {
class uo_dh_edit;
class uo_picbutton;
} // namespace core

namespace core::dialogs {

class w_xgmm : public QWidget {
    Q_OBJECT
public:
    explicit w_xgmm(QWidget *parent = nullptr);

    QLabel *st_4;
    uo_dh_edit *sle_1; // old password
    QLabel *st_1;
    uo_dh_edit *sle_2; // new password
    QLabel *st_5;
    uo_dh_edit *sle_3; // new password again
    uo_picbutton *uo_1; // change
    uo_picbutton *uo_2; // close

private:
    void changeClicked();
    void closeWindow();
};

} // namespace core::dialogs

using core::dialogs::w_xgmm;
