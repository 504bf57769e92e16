/*
 * Builds a label whose font keeps its other attributes while family and point size are replaced; a
 * non-null parent owns it.
 */
#include "core/controls/Labels.h"

#include <QLabel>

namespace core {

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, const QString &family, int points)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setFamily(family);
    f.setPointSize(points);
    l->setFont(f);
    return l;
}

} // namespace core
