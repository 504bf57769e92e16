/*
 * Turns Enter and the vertical arrows into focus moves by walking Qt's focus chain from the
 * focused widget until one that accepts Tab turns up.
 */
#include "core/base/KeyRouting.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace core {

namespace {

bool takesTab(const QWidget *w, const QWidget *window)
{
    // The focus chain covers the whole top-level window, so the ancestor test keeps the move
    // inside `window`. A widget with a focus proxy is passed over because setFocus() on it would
    // land on the proxy.
    return w != window && window->isAncestorOf(w) && w->isVisibleTo(window) && w->isEnabled() &&
           (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

} // namespace

bool moveFocusInWindow(QWidget *window, bool forward)
{
    QWidget *from = QApplication::focusWidget();
    // With the focus elsewhere or nowhere, the walk starts at the window itself.
    if (!from || !(from == window || window->isAncestorOf(from)))
        from = window;
    // The chain is a ring, so meeting `from` again means every widget was tried; `from` itself is
    // no candidate.
    for (QWidget *w = forward ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
         w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (takesTab(w, window)) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

bool routeEnterAsTab(QWidget *window, QKeyEvent *event)
{
    bool forward = true;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down: forward = true; break;
    case Qt::Key_Up: forward = false; break;
    default: return false;
    }
    moveFocusInWindow(window, forward);
    event->accept();
    return true;
}

} // namespace core
