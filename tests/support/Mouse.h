#pragma once
// Mouse events as the window system delivers them, with their own times, so
// that a widget can tell a double-click from two clicks.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace testsupport {

inline void mouse(QWidget *widget, QEvent::Type type, const QPoint &at, quint64 time)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    e.setTimestamp(time);
    QApplication::sendEvent(widget, &e);
}

// A double-click at `time`: press, release, then (when `secondPress`, as Qt
// delivers it) the second press, and the double-click and its release.
inline void doubleClick(QWidget *widget, const QPoint &at, quint64 time, bool secondPress = true)
{
    mouse(widget, QEvent::MouseButtonPress, at, time);
    mouse(widget, QEvent::MouseButtonRelease, at, time + 40);
    if (secondPress)
        mouse(widget, QEvent::MouseButtonPress, at, time + 120);
    mouse(widget, QEvent::MouseButtonDblClick, at, time + 120);
    mouse(widget, QEvent::MouseButtonRelease, at, time + 160);
}

inline void click(QWidget *widget, const QPoint &at, quint64 time)
{
    mouse(widget, QEvent::MouseButtonPress, at, time);
    mouse(widget, QEvent::MouseButtonRelease, at, time + 40);
}

} // namespace testsupport
