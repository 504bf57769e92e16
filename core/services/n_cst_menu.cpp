/*
 * Reads item texts and searches menu trees by text. The two of_findmenu() forms call each other:
 * the widget form walks the items, and the action form tests one item and then descends into its
 * submenu.
 */
#include "core/services/n_cst_menu.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace core {

namespace {

bool sameText(const QString &a, const QString &b)
{
    // QString treats null and empty as equal, so null is ruled out explicitly; two empty texts do
    // match.
    return !a.isNull() && !b.isNull() && a == b;
}

qint32 copyText(const QString &text, QString &out, qint32 max)
{
    // On 0 the caller's string is left untouched. Otherwise "Open" with a max of 2 gives "Op" and
    // returns 2.
    if (text.isEmpty() || max < 1)
        return 0;
    out = text.left(max);
    return qint32(out.size());
}

} // namespace

qint32 n_cst_menu::of_getmenustring(const QAction *item, QString &out, qint32 max) const
{
    return item ? copyText(item->text(), out, max) : 0;
}

qint32 n_cst_menu::of_getmenustring(const QWidget *menu, int position, QString &out, qint32 max) const
{
    if (!menu || position < 0 || position >= menu->actions().size())
        return 0;
    return of_getmenustring(menu->actions().at(position), out, max);
}

QAction *n_cst_menu::of_findmenu(QAction *am_menu, const QString &text) const
{
    if (!am_menu)
        return nullptr;
    if (sameText(am_menu->text(), text))
        return am_menu;
    if (QMenu *sub = am_menu->menu())
        return of_findmenu(static_cast<QWidget *>(sub), text);
    return nullptr;
}

QAction *n_cst_menu::of_findmenu(QWidget *am_menu, const QString &text) const
{
    if (!am_menu)
        return nullptr;
    if (auto *menu = qobject_cast<QMenu *>(am_menu); menu && sameText(menu->title(), text))
        return menu->menuAction();
    const auto items = am_menu->actions();
    for (QAction *item : items)
        if (QAction *found = of_findmenu(item, text))
            return found;
    return nullptr;
}

QWidget *windowMenu(QWidget *window)
{
    if (!window)
        return nullptr;
    if (auto *main = qobject_cast<QMainWindow *>(window))
        return main->menuWidget();
    // Only direct children count, so a menu bar inside a nested widget is not taken for the
    // window's own.
    return window->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace core
