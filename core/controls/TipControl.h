#pragma once
// What the three input controls (uo_ddlb, uo_dh_edit, uo_editmask) share:
// their `tag` is shown as a tooltip through the control's own tooltip service,
// and their background turns aqua while they have the focus and white when
// they lose it.
#include "core/controls/uo_tooltip.h"

#include <QString>
#include <optional>

class QWidget;

namespace core {

class TipControl {
public:
    static constexpr qint32 kFocusColor = 16776960; // aqua: no red, full green and blue
    static constexpr qint32 kLeftColor = 16777215;  // white

    // The hint shown as tooltip (the control's `tag`).
    QString tag;
    // 1 the ordinary tip, 2 the balloon tip, any other value no tip.
    int tooltiptype = 1;
    // The control's own tooltip service.
    uo_tooltip tooltip;

    bool isRegistered() const { return m_registered; }
    // The background colour number the control shows (none: the control's default).
    std::optional<qint32> backcolor() const { return m_backcolor; }

protected:
    explicit TipControl(std::optional<qint32> initialBackcolor) : m_backcolor(initialBackcolor) {}

    // The control's mouse-move handler: registers the control once with its
    // service (tag as text) and relays the move.
    void mouse_move(QWidget *self, const QPoint &pos);
    void getfocus(QWidget *self);
    void losefocus(QWidget *self);
    // Paints `number` as the control's background.
    void setBackcolor(QWidget *self, qint32 number);
    // Font of the class: 宋体, 12 points, normal weight.
    static void applyClassFont(QWidget *self);

private:
    bool m_registered = false;
    std::optional<qint32> m_backcolor;
};

} // namespace core
