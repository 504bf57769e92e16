/*
 * Turns a role menu table into live menus, actions and a toolbar, and switches them off while the
 * active sheet asks for the empty menu. Construction walks the table depth first: leaf items
 * become actions wired to runCommand, and those with a toolbar picture are remembered until
 * buildToolBar makes their buttons. Afterwards highlighting passes help texts out as signals,
 * while a sheet activation, or a changed property or title, reaches setEmpty through followSheet.
 * An application-wide event filter serves both that check and the shortcuts.
 */
#include "menus/FrameMenu.h"

#include "core/frame/w_main.h"
#include "menus/ItemCommands.h"
#include "menus/Pictures.h"
#include "menus/SheetList.h"
#include "menus/ToolbarPopup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QToolBar>
#include <algorithm>

namespace menus {

namespace {

// Every item of the role menus is drawn in 8-point Tahoma of normal weight.
QFont menuFont(const QFont &base)
{
    QFont font = base;
    font.setFamilies({QStringLiteral("Tahoma")});
    font.setPointSize(8);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

FrameMenu::FrameMenu(const MenuTable &table, QMainWindow *frame, QMdiArea *area)
    : QObject(frame)
    , m_name(table.name)
    , m_frame(frame)
    , m_area(area)
{
    QMenuBar *bar = frame->menuBar();
    bar->clear();
    bar->setFont(menuFont(bar->font()));
    connect(bar, &QMenuBar::hovered, this, &FrameMenu::highlight);
    for (const MenuItem &entry : table.entries) {
        QMenu *menu = makeMenu(entry, bar);
        bar->addMenu(menu);
        m_topLevel.append(menu->menuAction());
        connect(menu, &QMenu::aboutToHide, this, &FrameMenu::menuClosed);
        addItems(menu, entry.children);
    }
    // Needs the full walk above, which fills m_buttons, and must run while the table is alive,
    // because those entries point into it.
    buildToolBar();
    qApp->installEventFilter(this);
}

FrameMenu::~FrameMenu()
{
    delete m_toolBar;
    // Submenus are children of their parent menu and stand after it in the list. Deleting the
    // parent deletes them and clears their QPointers, so the later delete acts on null and does
    // nothing.
    for (const QPointer<QMenu> &menu : std::as_const(m_menus))
        delete menu;
}

void FrameMenu::highlight(QAction *item)
{
    emit highlighted(item);
    emit helpTextChanged(item->statusTip());
}

QMenu *FrameMenu::makeMenu(const MenuItem &item, QWidget *parent)
{
    auto *menu = new QMenu(item.text, parent);
    menu->setFont(menuFont(menu->font()));
    QAction *entry = menu->menuAction();
    entry->setObjectName(item.name);
    entry->setStatusTip(item.microhelp);
    entry->setIcon(menuPicture(item.menuImage));
    connect(menu, &QMenu::hovered, this, &FrameMenu::highlight);
    if (item.windowList)
        new SheetList(menu, m_area);
    m_menus.append(menu);
    return menu;
}

QAction *FrameMenu::makeAction(const MenuItem &item, QObject *parent)
{
    auto *action = new QAction(menuPicture(item.menuImage), item.text, parent);
    action->setObjectName(item.name);
    action->setStatusTip(item.microhelp);
    action->setShortcut(shortcutFromCode(item.shortcut));
    action->setProperty("window", item.window);
    action->setProperty("command", static_cast<int>(item.command));
    // Copied by value into the lambda, so the action still works after the table is gone.
    const ItemCommand command{item.command, item.window, item.guard};
    connect(action, &QAction::triggered, this, [this, command] { runCommand(command, m_frame, m_area); });
    m_commands.append(action);
    if (!item.toolbarPicture.isEmpty())
        m_buttons.push_back({&item, action});
    return action;
}

void FrameMenu::addItems(QMenu *menu, const std::vector<MenuItem> &items)
{
    for (const MenuItem &item : items) {
        if (item.isSeparator()) {
            menu->addSeparator()->setObjectName(item.name);
        } else if (item.isParent()) {
            QMenu *sub = makeMenu(item, menu);
            menu->addMenu(sub);
            addItems(sub, item.children);
        } else {
            menu->addAction(makeAction(item, menu));
        }
    }
}

void FrameMenu::buildToolBar()
{
    // Buttons stand in menu order; a button with an order value stands after
    // them, by its value.
    std::stable_sort(m_buttons.begin(), m_buttons.end(), [](const Button &a, const Button &b) {
        // The flag sorts before the value: orders 0, 20, 10, 0 give (false, 0), (true, 20), (true,
        // 10), (false, 0), so both zeros come first in menu order, then 10, then 20.
        const auto key = [](const MenuItem *item) { return std::pair(item->toolbarOrder != 0, item->toolbarOrder); };
        return key(a.item) < key(b.item);
    });
    m_toolBar = new QToolBar(core::frame::toolbarTitle(), m_frame);
    m_toolBar->setObjectName(QStringLiteral("roleToolBar"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setMovable(true);
    for (const Button &button : m_buttons) {
        if (button.item->toolbarSpace && !m_toolBar->actions().isEmpty())
            m_toolBar->addSeparator();
        // The button has its own action because its picture and text are separate from the menu's.
        // It only forwards to the menu action, where trigger does nothing while that action is
        // disabled.
        auto *tool = new QAction(menuPicture(button.item->toolbarPicture), button.item->toolbarText, m_toolBar);
        tool->setObjectName(button.item->name);
        tool->setToolTip(button.item->toolbarText);
        tool->setStatusTip(button.item->microhelp);
        QAction *menuAction = button.action;
        connect(tool, &QAction::triggered, menuAction, &QAction::trigger);
        m_toolBar->addAction(tool);
    }
    m_buttons.clear(); // the items they point to belong to the table
    m_frame->addToolBar(Qt::TopToolBarArea, m_toolBar);
    attachToolbarPopup(m_frame, m_toolBar);
}

bool FrameMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::DynamicPropertyChange || event->type() == QEvent::WindowTitleChange) {
        QMdiSubWindow *active = m_area ? m_area->activeSubWindow() : nullptr;
        // The change may come from the subwindow or from the widget inside it. The event is passed
        // on in either case.
        if (m_sheetRule && active && (watched == active || watched == active->widget()))
            followSheet(active);
        return false;
    }
    // Qt offers a key to the focused control as ShortcutOverride first, and a control that accepts
    // it takes the key as its own input. Ctrl+A in a text field would then select the text instead
    // of running the item.
    if (event->type() != QEvent::ShortcutOverride || m_empty || !m_frame)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // Keys typed in another window, such as a dialog, stay with that window.
    if (!widget || widget->window() != m_frame)
        return false;
    const QKeySequence key(static_cast<QKeyEvent *>(event)->keyCombination());
    for (QAction *command : std::as_const(m_commands)) {
        if (command->isEnabled() && !command->shortcut().isEmpty() && command->shortcut() == key) {
            event->ignore(); // not for the control: the shortcut runs the item
            return true;
        }
    }
    return false;
}

// Leaf items are searched before submenus, and the first match wins. Separators are in neither
// list, so they are not found by name.
QAction *FrameMenu::action(const QString &itemName) const
{
    for (QAction *a : m_commands)
        if (a->objectName() == itemName)
            return a;
    for (const QPointer<QMenu> &menu : m_menus)
        if (menu && menu->menuAction()->objectName() == itemName)
            return menu->menuAction();
    return nullptr;
}

void FrameMenu::setEmpty(bool empty)
{
    if (empty == m_empty)
        return;
    m_empty = empty;
    for (QAction *entry : std::as_const(m_topLevel))
        entry->setVisible(!empty);
    // Hiding the top entries is not relied on to stop the keys: a disabled action does not answer
    // its shortcut.
    for (QAction *command : std::as_const(m_commands))
        command->setEnabled(!empty);
    if (m_toolBar)
        m_toolBar->setVisible(!empty);
}

void FrameMenu::followActiveSheet(std::function<bool(QMdiSubWindow *)> takesEmptyMenu)
{
    if (!m_area)
        return;
    m_sheetRule = std::move(takesEmptyMenu);
    // The unique connection lets a second call swap the rule without followSheet running twice for
    // one activation.
    connect(m_area, &QMdiArea::subWindowActivated, this, &FrameMenu::followSheet, Qt::UniqueConnection);
    followSheet(m_area->activeSubWindow());
}

void FrameMenu::followSheet(QMdiSubWindow *sheet)
{
    setEmpty(sheet && m_sheetRule && m_sheetRule(sheet));
}

FrameMenu *buildMenu(Role role, QMainWindow *frame, QMdiArea *area)
{
    // The old menu goes first, so its toolbar and event filter are gone before the new ones
    // arrive. findChildren returns a separate list, which the deletions do not disturb.
    for (FrameMenu *old : frame->findChildren<FrameMenu *>(Qt::FindDirectChildrenOnly))
        delete old;
    return new FrameMenu(roleMenuTable(role), frame, area);
}

FrameMenu *buildMenu(const QString &menuName, QMainWindow *frame, QMdiArea *area)
{
    // An unknown name returns before anything is deleted, so the present menu stays.
    const std::optional<Role> role = roleForMenuName(menuName);
    return role ? buildMenu(*role, frame, area) : nullptr;
}

} // namespace menus
