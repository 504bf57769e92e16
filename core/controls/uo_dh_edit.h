#pragma once
// Single-line edit with its tag as tooltip and the focus colours; optionally
// turns typed letters into capitals as they are typed.
#include "core/controls/TipControl.h"

#include <QLineEdit>

namespace core {

class uo_dh_edit : public QLineEdit, public TipControl {
    Q_OBJECT
public:
    explicit uo_dh_edit(QWidget *parent = nullptr);

    // Typed letters become capitals.
    void setUpperCase(bool on);
    bool isUpperCase() const { return m_upper; }

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_upper = false;
};

} // namespace core

using core::uo_dh_edit;
