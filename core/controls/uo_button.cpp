/*
 * Passes a push button's mouse, focus and click events to a logic object and shows the look it
 * answers with. The hover and focus handlers update m_logic first and then call applyLook, which
 * copies picture, caption colour and weight to the widget. The logic works in layout units, so
 * pixels are converted on the way in.
 */
#include "core/controls/uo_button.h"

#include "core/controls/Colors.h"
#include "core/controls/LayoutUnits.h"
#include "core/controls/Pictures.h"

#include <QEvent>
#include <QMouseEvent>

namespace core {

uo_button::uo_button(QWidget *parent) : QPushButton(parent)
{
    setText(QStringLiteral("保存(&S)"));
    setToolTip(QStringLiteral("我的背景按钮"));
    QFont f = font();
    f.setFamily(QStringLiteral("Tahoma"));
    f.setPointSize(12);
    f.setWeight(QFont::Weight(400));
    setFont(f);
    setMouseTracking(true);
    resize(units::unitsToPixelsX(859), units::unitsToPixelsY(228));
    connect(this, &QPushButton::clicked, this, [this] { m_logic.clicked(); });
}

void uo_button::constructor()
{
    if (m_constructed)
        return;
    m_constructed = true;
    m_logic.construct();
    applyLook();
}

bool uo_button::event(QEvent *e)
{
    // Waiting for the polish event lets a caller fill the inherited settings after creating the
    // button.
    if (e->type() == QEvent::Polish && !m_constructed)
        constructor();
    return QPushButton::event(e);
}

void uo_button::pointerAt(int xPx, int yPx)
{
    // The size goes along with every move, so the logic judges the pointer by the button's present
    // size.
    m_logic.mouseMove(units::pixelsToUnitsX(xPx), units::pixelsToUnitsY(yPx), units::pixelsToUnitsX(width()),
                      units::pixelsToUnitsY(height()));
    applyLook();
}

void uo_button::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    pointerAt(pos.x(), pos.y());
    QPushButton::mouseMoveEvent(e);
}

void uo_button::leaveEvent(QEvent *e)
{
    // Qt reports the pointer leaving instead of a move outside a held capture.
    if (!m_logic.picture_tr())
        pointerAt(-1, -1);
    QPushButton::leaveEvent(e);
}

void uo_button::focusInEvent(QFocusEvent *e)
{
    m_logic.getFocus();
    applyLook();
    QPushButton::focusInEvent(e);
}

void uo_button::focusOutEvent(QFocusEvent *e)
{
    m_logic.loseFocus();
    applyLook();
    QPushButton::focusOutEvent(e);
}

void uo_button::applyLook()
{
    const HoverButtonLook &look = m_logic.look();
    setIcon(pictureIcon(look.picture));
    QPalette pal = palette();
    pal.setColor(QPalette::ButtonText, colorOf(look.fontColor, pal));
    setPalette(pal);
    QFont f = font();
    // Only the weight is replaced; family and size stay as set on the widget.
    f.setWeight(QFont::Weight(look.weight));
    setFont(f);
}

} // namespace core
