#pragma once
// The login window: connects at start-up, offers the users of the chosen user
// type, checks the password and opens the main frame.
#include "core/login/StartupConnection.h"
#include "core/login/UserList.h"
#include "core/login/VersionCheck.h"

#include <QDialog>
#include <QTimer>
#include <functional>

class QLabel;

namespace core {
class uo_ddlb;
class uo_dh_edit;
class uo_picbutton;
} // namespace core

namespace core::login {

class w_login : public QDialog {
    Q_OBJECT
public:
    explicit w_login(QWidget *parent = nullptr);

    // Opens the window: title, user type 1, the running version into the
    // settings store, the start-up timer (0.1 s), then shows it.
    void openWindow();

    // The timer's work: the start-up connection, the version check and the
    // user list. Public for tests, which run it without waiting.
    void startupSequence();
    // The user type list's selection: the user list anew.
    void fillUserList();

    // Shown after a login with the default password, before w_xgmm opens.
    static QString defaultPasswordNotice();

    // 1 when the settings window saved new settings.
    int lj = 0;

    // Replaceable for tests.
    std::function<StartupSettings()> settingsSource = [] { return readStartupSettings(); };
    UpdaterStarter updater = UpdaterStarter::system();
    std::function<void()> openFrame;                 // default: the main frame
    std::function<void()> openPasswordChange;        // default: w_xgmm in the frame
    std::function<void(w_login &)> openSettings;     // default: the settings window, modal

    QLabel *p_1;
    QLabel *st_5;
    uo_ddlb *ddlb_2;
    QLabel *st_2;
    uo_ddlb *ddlb_3;
    QLabel *st_3;
    uo_dh_edit *sle_2;
    QLabel *st_1;
    uo_picbutton *uo_2;
    uo_picbutton *uo_1;
    uo_picbutton *uo_3;
    QTimer timer;

private:
    void setLoginControlsVisible(bool visible);
    // Shows `text` in place of the login controls.
    void showNotice(const QString &text);
    void enterClicked();
    void settingsClicked();
    void exitClicked();

    QList<UserEntry> m_users;
};

} // namespace core::login

using core::login::w_login;
