#pragma once
// Menu text helper: reads the text of a menu item and finds, in a window's
// menu tree, the first item (depth first, in item order, a node before its
// items) whose text equals a given text.
//
// A menu tree is a menu bar or menu (the root) with its actions; an action
// with a submenu has that submenu's actions as its items. An item's text is
// its QAction::text() (with the access-key "&"); its micro-help text is its
// status tip.
#include <QString>

class QAction;
class QWidget;

namespace core {

class n_cst_menu {
public:
    static constexpr quint32 mf_bycommand = 0;
    static constexpr quint32 mf_byposition = 1024;
    static constexpr quint32 mf_sysmenu = 8192;

    // Copies the text of `item` (at most `al_nmaxcount` characters) into
    // `as_lpstring` and returns the number copied; 0 when there is no item or
    // it has no text.
    qint32 of_getmenustring(const QAction *item, QString &as_lpstring, qint32 al_nmaxcount) const;
    // The same for the item at `position` (from 0) of a menu bar or menu.
    qint32 of_getmenustring(const QWidget *menu, int position, QString &as_lpstring, qint32 al_nmaxcount) const;

    // The first node of the tree under `am_menu` whose text equals
    // `as_menutext`; null when none does. A null text never matches.
    QAction *of_findmenu(QAction *am_menu, const QString &as_menutext) const;
    // The same from a root menu bar or menu: a menu whose title equals the
    // text is found itself (as its menu action); a menu bar has no text. Then
    // its items are searched in order.
    QAction *of_findmenu(QWidget *am_menu, const QString &as_menutext) const;
};

// The menu a window currently carries: the menu bar of a main window, or a
// menu bar placed directly in it; null when it has none.
QWidget *windowMenu(QWidget *window);

} // namespace core

using core::n_cst_menu;
