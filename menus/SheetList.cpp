/*
 * Keeps numbered entries for the open sheets in a menu. Each aboutToShow runs refresh, which
 * removes the entries of the previous run, recorded in m_entries, and adds new ones. The object is
 * a child of the menu and ends with it.
 */
#include "menus/SheetList.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

namespace menus {

SheetList::SheetList(QMenu *menu, QMdiArea *area)
    : QObject(menu)
    , m_menu(menu)
    , m_area(area)
{
    connect(menu, &QMenu::aboutToShow, this, &SheetList::refresh);
}

void SheetList::refresh()
{
    for (QAction *entry : std::as_const(m_entries)) {
        if (m_menu)
            m_menu->removeAction(entry);
        // Deletion waits for the event loop, so an old entry may still be finishing its signal.
        entry->deleteLater();
    }
    m_entries.clear();
    if (!m_menu || !m_area)
        return;
    const QList<QMdiSubWindow *> sheets = m_area->subWindowList(QMdiArea::CreationOrder);
    QList<QMdiSubWindow *> shown;
    for (QMdiSubWindow *sheet : sheets)
        if (!sheet->isHidden())
            shown.append(sheet);
    if (shown.isEmpty())
        return;
    // The separator is recorded too, so that the next refresh removes it with the titles.
    m_entries.append(m_menu->addSeparator());
    int number = 0;
    for (QMdiSubWindow *sheet : std::as_const(shown)) {
        ++number;
        QString title = sheet->windowTitle();
        // A single "&" would mark a mnemonic, so "R&D" is written "R&&D".
        title.replace(QLatin1Char('&'), QLatin1String("&&"));
        // Only 1 to 9 become mnemonics. The title is filled in last, so a "%1" inside it stays as
        // it is.
        const QString text = number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(title)
                                         : QStringLiteral("%1 %2").arg(number).arg(title);
        QAction *entry = m_menu->addAction(text);
        entry->setCheckable(true);
        entry->setChecked(sheet == m_area->activeSubWindow());
        QMdiArea *area = m_area;
        // The sheet may be gone by the time its entry is chosen.
        QPointer<QMdiSubWindow> target(sheet);
        connect(entry, &QAction::triggered, area, [area, target] {
            if (!target)
                return;
            if (target->isMinimized())
                target->showNormal();
            area->setActiveSubWindow(target);
        });
        m_entries.append(entry);
    }
}

} // namespace menus
