/*
 * Builds a toolbar's context menu and carries out its choices. dock and makeFloat move the bar
 * between the frame's areas and a tool window of its own, with isWindow() telling the two states
 * apart. The text entry changes the button style, and the tip entry drives a TipSwitch that
 * filters the buttons' events. The menu and the filter are children of the toolbar and go with it.
 */
#include "menus/ToolbarPopup.h"

#include "core/frame/w_main.h"

#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace menus {

namespace {

// Eats the tips of the toolbar's buttons while tips are switched off.
class TipSwitch : public QObject {
public:
    explicit TipSwitch(QToolBar *toolBar) : QObject(toolBar), m_toolBar(toolBar) {}
    bool on = true;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Returning true stops the event, so a button shows no tip while `on` is false. Everything
        // else passes through.
        return !on && event->type() == QEvent::ToolTip && watched->parent() == m_toolBar;
    }
    void watchButtons()
    {
        // Qt keeps one installation of a filter per object, so calling this again reaches new
        // buttons without doubling the old ones.
        for (QToolButton *b : m_toolBar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
            b->installEventFilter(this);
    }

private:
    QToolBar *m_toolBar;
};

void dock(QMainWindow *frame, QToolBar *toolBar, Qt::ToolBarArea area)
{
    // A floating bar is a window and must become a plain widget again before the frame can lay it
    // out.
    if (toolBar->isWindow()) {
        toolBar->hide();
        toolBar->setWindowFlags(Qt::Widget);
    }
    // For a bar the frame already holds, this just moves it to the other area.
    frame->addToolBar(area, toolBar);
    toolBar->show();
}

void makeFloat(QMainWindow *frame, QToolBar *toolBar)
{
    if (toolBar->isWindow())
        return;
    // The position is read while the bar is still docked, since removing it takes it out of the
    // layout. A bar at (200, 100) floats at (240, 140).
    const QPoint at = toolBar->mapToGlobal(QPoint(0, 0)) + QPoint(40, 40);
    frame->removeToolBar(toolBar);
    toolBar->setParent(frame, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    toolBar->move(at);
    // Changing the parent and flags hides a widget, so it has to be shown again.
    toolBar->show();
}

} // namespace

QMenu *attachToolbarPopup(QMainWindow *frame, QToolBar *toolBar)
{
    const QStringList texts = core::frame::toolbarPopupTexts();
    auto *tips = new TipSwitch(toolBar);
    tips->watchButtons();

    auto *menu = new QMenu(toolBar);
    menu->setObjectName(QStringLiteral("toolbarPopup"));
    // The order must match the first four popup texts; 4 is floating, 5 the button texts and 6 the
    // tips. value() gives an empty text if the list is shorter.
    const Qt::ToolBarArea areas[] = {Qt::LeftToolBarArea, Qt::TopToolBarArea, Qt::RightToolBarArea,
                                     Qt::BottomToolBarArea};
    for (int i = 0; i < 4; ++i) {
        const Qt::ToolBarArea area = areas[i];
        QObject::connect(menu->addAction(texts.value(i)), &QAction::triggered, toolBar,
                         [frame, toolBar, area] { dock(frame, toolBar, area); });
    }
    QObject::connect(menu->addAction(texts.value(4)), &QAction::triggered, toolBar,
                     [frame, toolBar] { makeFloat(frame, toolBar); });
    menu->addSeparator();
    QAction *showText = menu->addAction(texts.value(5));
    showText->setCheckable(true);
    // Set before the connection is made, so the handler does not run and the bar keeps its present
    // button style until the first toggle.
    showText->setChecked(true);
    QObject::connect(showText, &QAction::toggled, toolBar, [toolBar](bool on) {
        toolBar->setToolButtonStyle(on ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    });
    QAction *showTips = menu->addAction(texts.value(6));
    showTips->setCheckable(true);
    showTips->setChecked(true);
    QObject::connect(showTips, &QAction::toggled, toolBar, [tips](bool on) {
        tips->on = on;
        // Buttons added since the last call get the filter here.
        tips->watchButtons();
    });

    toolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(toolBar, &QWidget::customContextMenuRequested, menu,
                     [menu, toolBar](const QPoint &pos) { menu->popup(toolBar->mapToGlobal(pos)); });
    return menu;
}

} // namespace menus
