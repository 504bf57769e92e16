#pragma once
// Edit mask with its tag as tooltip and the focus colours. The mask limits
// what can be typed (EditMaskRule); a spin edit mask steps its number by the
// increment within its range with its arrows, the Up and Down keys and the
// wheel. `modified` is raised when the text has changed and the field is left
// or Enter is pressed, and after each spin step.
#include "core/controls/EditMaskRule.h"
#include "core/controls/TipControl.h"

#include <QLineEdit>

class QAction;

namespace core {

class uo_editmask : public QLineEdit, public TipControl {
    Q_OBJECT
public:
    explicit uo_editmask(QWidget *parent = nullptr);

    void setMask(const QString &mask);
    const EditMaskRule &maskRule() const { return m_rule; }

    // Spin control: arrows step the number by `increment` within the range.
    void setSpin(bool on);
    bool isSpin() const { return m_spin; }
    void setIncrement(double increment) { m_increment = increment; }
    // The range as the forms write it: "0~9999".
    void setMinMax(const QString &range);
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    // One spin step up (+1) or down (-1).
    void stepBy(int steps);

signals:
    void modified();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void commitText();

    EditMaskRule m_rule;
    bool m_spin = false;
    double m_increment = 1;
    double m_min = 0;
    double m_max = 0;
    bool m_hasRange = false;
    QString m_committed;
    QAction *m_up = nullptr;
    QAction *m_down = nullptr;
};

} // namespace core

using core::uo_editmask;
