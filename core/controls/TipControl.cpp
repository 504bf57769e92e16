/*
 * Gives an input control its tooltip and its focus colours. The class is no widget itself, so
 * every handler is passed the one to act on; between calls it keeps only the registration flag and
 * the last colour number.
 */
#include "core/controls/TipControl.h"

#include "core/controls/Colors.h"

#include <QWidget>

namespace core {

void TipControl::mouse_move(QWidget *self, const QPoint &pos)
{
    if (tooltiptype == 1)
        tooltip.tipstyle = uo_tooltip::style_normal;
    else if (tooltiptype == 2)
        tooltip.tipstyle = uo_tooltip::style_balloontip;
    else
        return;
    // A result of -1 leaves the flag false, so the next mouse move tries to register again.
    if (!m_registered)
        m_registered = tooltip.controlregister(self, tag, 0) != -1;
    tooltip.showtip(self, pos);
}

void TipControl::getfocus(QWidget *self)
{
    setBackcolor(self, kFocusColor);
}

void TipControl::losefocus(QWidget *self)
{
    setBackcolor(self, kLeftColor);
}

void TipControl::setBackcolor(QWidget *self, qint32 number)
{
    m_backcolor = number;
    QPalette pal = self->palette();
    const QColor c = colorOf(number, pal);
    pal.setColor(QPalette::Base, c);
    pal.setColor(QPalette::Button, c);
    self->setPalette(pal);
}

void TipControl::applyClassFont(QWidget *self)
{
    QFont f = self->font();
    f.setFamily(QStringLiteral("宋体"));
    f.setPointSize(12);
    f.setWeight(QFont::Weight(400));
    self->setFont(f);
}

} // namespace core
