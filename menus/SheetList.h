#pragma once
// The list of open sheets at the foot of the window menu: refreshed each time
// the menu opens; choosing a title activates that sheet.
#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QMdiArea;
class QMenu;

namespace menus {

class SheetList : public QObject {
    Q_OBJECT
public:
    SheetList(QMenu *menu, QMdiArea *area);

    // Rebuilds the list from the frame's open sheets, in the order they were opened.
    void refresh();
    // The separator and title entries currently in the menu.
    const QList<QAction *> &entries() const { return m_entries; }

private:
    QPointer<QMenu> m_menu;
    QPointer<QMdiArea> m_area;
    QList<QAction *> m_entries;
};

} // namespace menus
