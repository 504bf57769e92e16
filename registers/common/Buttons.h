#pragma once
// The picture buttons the register windows add to the ancestor's six.
#include <QString>

class QWidget;

namespace core {
class uo_picbutton;
}

namespace registers {

// A picture button named `name` (its objectName) with caption, tip and one
// picture shown with and without the mouse over it; the caption turns bold
// while the mouse is over it.
core::uo_picbutton *picButton(QWidget *parent, const char *name, const QString &text, const QString &tip,
                              const QString &picture = {});

} // namespace registers
