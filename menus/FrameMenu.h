#pragma once
// The menu bar and toolbar of the frame, built from a role menu table. Every
// item's help line is its action's status tip (and reaches the frame's status
// bar while the item is highlighted); items with a toolbar picture get a
// button that chooses the item.
#include "menus/MenuTable.h"
#include "menus/RoleMenus.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QToolBar>
#include <functional>

class QAction;
class QMainWindow;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace menus {

class FrameMenu : public QObject {
    Q_OBJECT
public:
    // Replaces the frame's menu bar contents and its role toolbar.
    FrameMenu(const MenuTable &table, QMainWindow *frame, QMdiArea *area);
    ~FrameMenu() override;

    const QString &name() const { return m_name; }
    QToolBar *toolBar() const { return m_toolBar; }
    // The action of the item with this class name, or null.
    QAction *action(const QString &itemName) const;

    // The empty menu: no menu entries, no toolbar, no shortcuts.
    void setEmpty(bool empty);
    bool isEmpty() const { return m_empty; }
    // Shows the empty menu while the active sheet takes it by `takesEmptyMenu`,
    // and the role menu otherwise (also while no sheet is active). The choice
    // is made again when the active sheet's window changes a property or its title.
    void followActiveSheet(std::function<bool(QMdiSubWindow *)> takesEmptyMenu);

signals:
    // The highlighted item, and its help line (empty when it has none).
    void highlighted(QAction *item);
    void helpTextChanged(const QString &text);
    // A drop-down of the menu bar closed.
    void menuClosed();

protected:
    // The menu's shortcuts come before the keys of the focused control (Ctrl+A
    // opens the about box also inside a text field).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void highlight(QAction *item);
    void followSheet(QMdiSubWindow *sheet);
    QMenu *makeMenu(const MenuItem &item, QWidget *parent);
    QAction *makeAction(const MenuItem &item, QObject *parent);
    void addItems(QMenu *menu, const std::vector<MenuItem> &items);
    void buildToolBar();

    struct Button {
        const MenuItem *item;
        QAction *action;
    };

    QString m_name;
    QPointer<QMainWindow> m_frame;
    QPointer<QMdiArea> m_area;
    QPointer<QToolBar> m_toolBar;
    QList<QPointer<QMenu>> m_menus;
    QList<QAction *> m_topLevel;
    QList<QAction *> m_commands;
    std::vector<Button> m_buttons;
    bool m_empty = false;
    std::function<bool(QMdiSubWindow *)> m_sheetRule;
};

// Builds the role's menu on the frame, replacing any menu built before. The
// frame owns the result.
FrameMenu *buildMenu(Role role, QMainWindow *frame, QMdiArea *area);
// The same by menu name ("m_ruvo", "m_ruvo_kq", "m_ruvo_cw", "m_ruvo_kd");
// null for another name.
FrameMenu *buildMenu(const QString &menuName, QMainWindow *frame, QMdiArea *area);

} // namespace menus
