#pragma once
// The refusals of the staffing windows: a stop-sign box with OK, and the one
// that closes the window after it.
#include "core/base/Refusal.h"

#include <QString>

class QWidget;

namespace staffing {

void stop(QWidget *parent, const QString &title, const QString &message);

using core::refuseAndClose;

} // namespace staffing
