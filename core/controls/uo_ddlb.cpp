#include "core/controls/uo_ddlb.h"

#include "core/controls/LayoutUnits.h"

#include <QMouseEvent>

namespace core {

uo_ddlb *uo_ddlb::make(QWidget *parent, const QString &name, const QString &tip, int width)
{
    auto *l = new uo_ddlb(parent);
    l->setObjectName(name);
    l->tag = tip;
    l->setMinimumContentsLength(width);
    return l;
}

uo_ddlb::uo_ddlb(QWidget *parent) : QComboBox(parent), TipControl(std::nullopt)
{
    applyClassFont(this);
    setMouseTracking(true);
    setEditable(false);
    resize(units::unitsToPixelsX(549), units::unitsToPixelsY(132));
}

void uo_ddlb::mouseMoveEvent(QMouseEvent *e)
{
    mouse_move(this, e->position().toPoint());
    QComboBox::mouseMoveEvent(e);
}

void uo_ddlb::focusInEvent(QFocusEvent *e)
{
    getfocus(this);
    QComboBox::focusInEvent(e);
}

void uo_ddlb::focusOutEvent(QFocusEvent *e)
{
    losefocus(this);
    QComboBox::focusOutEvent(e);
}

} // namespace core
