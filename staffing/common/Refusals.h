#pragma once
// The refusals of the staffing windows: a stop-sign box with OK, and the one
// that closes the window after it.
#include <QString>

class QWidget;

namespace core {
class w_base;
}

namespace staffing {

void stop(QWidget *parent, const QString &title, const QString &message);

// Shows `message` under the system title, or the connection's last database
// error when it is empty, then closes the window once its event has ended.
void refuseAndClose(core::w_base *window, const QString &message);

} // namespace staffing
