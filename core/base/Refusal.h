#pragma once
// A window that cannot go on: the refusal under the system title (stop sign,
// OK), then the window closes once the event that found it has ended.
#include <QString>

class QWidget;

namespace core {

class w_base;

// Closes `window` (as its close button does) once the current event has
// ended; nothing if the window is gone by then.
void closeLater(QWidget *window);

// Shows `message` under the system title, or the connection's last database
// error when it is empty, then closes the window (closeLater()).
void refuseAndClose(w_base *window, const QString &message);

} // namespace core
