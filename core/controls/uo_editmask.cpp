/*
 * A line edit whose typing is filtered by a mask rule and whose number can be stepped. m_committed
 * holds the text last reported or found on entering the field; commitText compares against it, so
 * modified is raised only for a real change. A spin step reports at once and records its own
 * result, which keeps the later focus loss silent.
 */
#include "core/controls/uo_editmask.h"

#include "core/controls/LayoutUnits.h"
#include "core/controls/Pictures.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QValidator>
#include <QWheelEvent>
#include <cmath>

namespace core {

namespace {

class MaskValidator : public QValidator {
public:
    MaskValidator(const EditMaskRule &rule, QObject *parent) : QValidator(parent), m_rule(rule) {}
    State validate(QString &input, int &) const override
    {
        input = m_rule.converted(input);
        return m_rule.admits(input) ? Acceptable : Invalid;
    }

private:
    // Refers to the edit's own m_rule, which setMask assigns in place, so the reference stays
    // valid as long as the edit lives.
    const EditMaskRule &m_rule;
};

QString numberText(double v)
{
    // Whole numbers get no decimals, others two: 5 gives "5" and 1.5 gives "1.50".
    return QString::number(v, 'f', std::floor(v) == v ? 0 : 2);
}

} // namespace

uo_editmask::uo_editmask(QWidget *parent) : QLineEdit(parent), TipControl(std::nullopt)
{
    applyClassFont(this);
    setMouseTracking(true);
    resize(units::unitsToPixelsX(457), units::unitsToPixelsY(132));
    connect(this, &QLineEdit::editingFinished, this, &uo_editmask::commitText);
}

void uo_editmask::setMask(const QString &mask)
{
    m_rule = EditMaskRule(mask);
    setValidator(mask.isEmpty() ? nullptr : new MaskValidator(m_rule, this));
}

void uo_editmask::setSpin(bool on)
{
    m_spin = on;
    // The arrows are created once; later calls only show or hide them.
    if (on && !m_up) {
        m_down = addAction(styleIcon(QStyle::SP_ArrowDown), TrailingPosition);
        m_up = addAction(styleIcon(QStyle::SP_ArrowUp), TrailingPosition);
        connect(m_up, &QAction::triggered, this, [this] { stepBy(1); });
        connect(m_down, &QAction::triggered, this, [this] { stepBy(-1); });
    }
    if (m_up) {
        m_up->setVisible(on);
        m_down->setVisible(on);
    }
}

void uo_editmask::setMinMax(const QString &range)
{
    const auto parts = range.split(QLatin1Char('~'));
    bool okMin = false, okMax = false;
    if (parts.size() == 2) {
        m_min = parts[0].trimmed().toDouble(&okMin);
        m_max = parts[1].trimmed().toDouble(&okMax);
    }
    // A missing "~", a bound that is no number or a reversed pair such as "9~0" switches clamping
    // off.
    m_hasRange = okMin && okMax && m_min <= m_max;
}

void uo_editmask::stepBy(int steps)
{
    if (!m_spin)
        return;
    // Text that is no number counts as 0, so a step up from an empty field gives the increment.
    double v = text().trimmed().toDouble() + steps * m_increment;
    if (m_hasRange)
        v = std::clamp(v, m_min, m_max);
    const QString t = numberText(v);
    // At the end of the range nothing happens: with "0~9999" a step up from 9999 is clamped to
    // 9999 and raises no signal.
    if (t == text())
        return;
    setText(t);
    m_committed = t;
    emit modified();
}

void uo_editmask::commitText()
{
    // Enter and the focus loss after it both end up here; the second finds the text unchanged.
    if (text() == m_committed)
        return;
    m_committed = text();
    emit modified();
}

void uo_editmask::mouseMoveEvent(QMouseEvent *e)
{
    mouse_move(this, e->position().toPoint());
    QLineEdit::mouseMoveEvent(e);
}

void uo_editmask::focusInEvent(QFocusEvent *e)
{
    getfocus(this);
    // Text set by the program before the user enters is taken as the starting point, not as a
    // change.
    m_committed = text();
    QLineEdit::focusInEvent(e);
}

void uo_editmask::focusOutEvent(QFocusEvent *e)
{
    losefocus(this);
    QLineEdit::focusOutEvent(e);
}

void uo_editmask::keyPressEvent(QKeyEvent *e)
{
    if (m_spin && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
        stepBy(e->key() == Qt::Key_Up ? 1 : -1);
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void uo_editmask::wheelEvent(QWheelEvent *e)
{
    if (m_spin && e->angleDelta().y() != 0) {
        stepBy(e->angleDelta().y() > 0 ? 1 : -1);
        e->accept();
        return;
    }
    QLineEdit::wheelEvent(e);
}

} // namespace core
