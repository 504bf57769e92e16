#pragma once
// A push button with a picture and a caption that swaps its picture and
// caption colour (and can turn bold) while the pointer is over it and while it
// has the focus. Placed by no window yet; it stands beside uo_picbutton.
#include "core/controls/PicButtonLogic.h"

#include <QPushButton>

namespace core {

class uo_button : public QPushButton, public HoverButtonSettings {
    Q_OBJECT
public:
    explicit uo_button(QWidget *parent = nullptr);

    // Shows the move-out picture and colour; runs by itself before the button
    // is first shown, later calls do nothing.
    void constructor();
    const HoverButtonLogic &logic() const { return m_logic; }

protected:
    bool event(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void applyLook();
    void pointerAt(int xPx, int yPx);

    HoverButtonLogic m_logic{*this};
    bool m_constructed = false;
};

} // namespace core

using core::uo_button;
