/*
 * A line edit that runs the shared tooltip and colour code before Qt's own handling and can force
 * capitals through a validator.
 */
#include "core/controls/uo_dh_edit.h"

#include "core/controls/LayoutUnits.h"

#include <QMouseEvent>
#include <QValidator>

namespace core {

namespace {

// Turns the text into capitals as it is typed.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        // Nothing is refused; the validator serves only to rewrite the input.
        return Acceptable;
    }
};

} // namespace

uo_dh_edit::uo_dh_edit(QWidget *parent) : QLineEdit(parent), TipControl(kLeftColor)
{
    applyClassFont(this);
    setMouseTracking(true);
    // The initializer above only records the number; this call paints it.
    setBackcolor(this, kLeftColor);
    resize(units::unitsToPixelsX(457), units::unitsToPixelsY(132));
}

void uo_dh_edit::setUpperCase(bool on)
{
    m_upper = on;
    setValidator(on ? new UpperCaseValidator(this) : nullptr);
    // Text already in the field is converted too. Switching off leaves it in capitals.
    if (on)
        setText(text().toUpper());
}

void uo_dh_edit::mouseMoveEvent(QMouseEvent *e)
{
    mouse_move(this, e->position().toPoint());
    QLineEdit::mouseMoveEvent(e);
}

void uo_dh_edit::focusInEvent(QFocusEvent *e)
{
    getfocus(this);
    QLineEdit::focusInEvent(e);
}

void uo_dh_edit::focusOutEvent(QFocusEvent *e)
{
    losefocus(this);
    QLineEdit::focusOutEvent(e);
}

} // namespace core
