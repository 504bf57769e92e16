#pragma once
// The main frame: the sheets of the working windows in its MDI area, the
// menu of the user's role and the status bar (micro-help or credit text, the
// user, the database server).
#include "core/frame/RoleMenu.h"

#include <QMainWindow>
#include <functional>

class QMdiArea;

namespace core {
class u_statusbar;
}

namespace core::frame {

// Builds the role's menu bar (and toolbar) on the frame; the menus register
// theirs at start-up.
using MenuBuilder = std::function<void(QMainWindow &frame, RoleMenu role)>;
void setMenuBuilder(MenuBuilder builder);
// Until a builder is registered: an empty menu bar that names the role's menu.
void standInMenu(QMainWindow &frame, RoleMenu role);

class w_main : public QMainWindow {
    Q_OBJECT
public:
    explicit w_main(QWidget *parent = nullptr);
    ~w_main() override;

    // The open event: idle text, title, the application clock from the
    // server, the finance right, the role menu.
    void openEvent();

    // The open frame, or null.
    static w_main *instance();

    // Puts a window into the MDI area as a sheet and shows it.
    QWidget *openSheet(QWidget *sheet);
    // The windows open as sheets.
    QList<QWidget *> sheets() const;

    RoleMenu roleMenu() const { return m_role; }
    // Builds the menu of the current role anew.
    void applyRoleMenu();

    // Status bar: lays out the three parts for the bar's width, and fills
    // one part's text and icon.
    void layOutStatusBar(int width);
    void refreshStatusPart(int part);

    QMdiArea *mdi_1;
    u_statusbar *uo_statusbar;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Passes the highlighted menu item to the status bar, and the closing of
    // a menu.
    void followMenus();

    RoleMenu m_role = RoleMenu::Administrator;
};

// Opens the frame (maximized) after a successful login.
w_main *openMainFrame();

// The fixed credit line of the status bar.
QString creditText();

// The title of the toolbars, and the texts of their pop-up menu (dock left,
// top, right, bottom, float, show texts, show tips).
QString toolbarTitle();
QStringList toolbarPopupTexts();

} // namespace core::frame

using core::frame::w_main;
