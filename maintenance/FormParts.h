#pragma once
// Pieces the maintenance windows' forms share.
#include <QLatin1String>
#include <QString>

class QHBoxLayout;
class QWidget;

namespace maintenance {

// A control with its object name, its tip text (tag) and a usable width.
template <class Control> Control *taggedControl(QWidget *parent, const char *name, const QString &tag)
{
    auto *c = new Control(parent);
    c->setObjectName(QLatin1String(name));
    c->tag = tag;
    c->setMinimumWidth(420);
    return c;
}

// The row of a form's two buttons, spaced apart and centred.
QHBoxLayout *buttonPair(QWidget *first, QWidget *second);

} // namespace maintenance
