#pragma once
// Static texts of the windows: a label named `name` in the given face and size.
#include <QString>

class QLabel;
class QWidget;

namespace core {

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, const QString &family, int points);

} // namespace core
