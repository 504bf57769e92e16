#include "core/login/EnterAsTab.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace core::login {

namespace {
bool isField(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w);
}

// The window may be a sheet inside the frame: its fields are its descendants.
bool inside(const QWidget *w, const QWidget *window)
{
    return w != window && window->isAncestorOf(w);
}

bool takesTab(const QWidget *w, const QWidget *window)
{
    return inside(w, window) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
           !w->focusProxy();
}

// Moves the focus along the tab order, as Tab or Shift+Tab would.
void moveFocus(QWidget *from, QWidget *window, bool forward)
{
    for (QWidget *w = forward ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
         w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (takesTab(w, window)) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}
} // namespace

EnterAsTab::EnterAsTab(QWidget *window, QAbstractButton *defaultButton)
    : QObject(window), m_window(window), m_default(defaultButton)
{
}

EnterAsTab *EnterAsTab::install(QWidget *window, QAbstractButton *defaultButton)
{
    auto *filter = new EnterAsTab(window, defaultButton);
    // Key presses go to the focused control: watch the whole application and
    // keep to the presses inside this window.
    qApp->installEventFilter(filter);
    return filter;
}

bool EnterAsTab::isLastField(QWidget *field) const
{
    // The focus chain comes back to the window itself after its last child.
    for (QWidget *w = field->nextInFocusChain(); w && w != field && w != m_window; w = w->nextInFocusChain()) {
        if (isField(w) && takesTab(w, m_window))
            return false;
    }
    return true;
}

bool EnterAsTab::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || !inside(w, m_window))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier))
        return false;
    if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->view() && combo->view()->isVisible())
        return false; // the open list uses the keys itself
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (qobject_cast<QAbstractButton *>(w)) {
            moveFocus(w, m_window, true);
            return true;
        }
        if (!isField(w))
            return false;
        if (m_default && m_default->isVisible() && m_default->isEnabled() && isLastField(w)) {
            m_default->click();
            return true;
        }
        moveFocus(w, m_window, true);
        return true;
    case Qt::Key_Down:
        if (!isField(w) && !qobject_cast<QAbstractButton *>(w))
            return false;
        moveFocus(w, m_window, true);
        return true;
    case Qt::Key_Up:
        if (!isField(w) && !qobject_cast<QAbstractButton *>(w))
            return false;
        moveFocus(w, m_window, false);
        return true;
    default:
        return false;
    }
}

} // namespace core::login
