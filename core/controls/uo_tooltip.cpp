/*
 * Shows a control's tip once the pointer has rested on it. The first registration creates the
 * window and files the control as a tool; showtip() then hands mouse moves to that window, which
 * remembers the position and restarts a single-shot timer whose timeout shows the text. Moves
 * before the first registration are dropped.
 */
#include "core/controls/uo_tooltip.h"

#include <QCursor>
#include <QToolTip>

namespace core {

TooltipWindow::TooltipWindow(bool balloon) : m_balloon(balloon)
{
    m_rest.setSingleShot(true);
    m_rest.setInterval(kRestMs);
    connect(&m_rest, &QTimer::timeout, this, &TooltipWindow::popUpNow);
}

bool TooltipWindow::addTool(const Tool &tool)
{
    if (!tool.control)
        return false;
    m_tools.push_back(tool);
    return true;
}

const TooltipWindow::Tool *TooltipWindow::toolFor(const QWidget *control) const
{
    for (const Tool &t : m_tools)
        if (t.control == control)
            return &t;
    return nullptr;
}

void TooltipWindow::relayMouseMove(QWidget *control, const QPoint &pos)
{
    ++m_relayed;
    const Tool *tool = toolFor(control);
    if (!tool || !tool->area.contains(pos))
        return;
    m_pendingControl = control;
    m_pendingPos = pos;
    // Starting a running timer begins its 600 ms again: moves at 0 ms and 400 ms bring the tip at
    // 1000 ms, not at 600.
    m_rest.start();
}

void TooltipWindow::popUpNow()
{
    m_rest.stop();
    QWidget *control = m_pendingControl;
    m_pendingControl = nullptr;
    const Tool *tool = toolFor(control);
    if (!tool || tool->text.isEmpty() || !control->isVisible())
        return;
    QToolTip::showText(control->mapToGlobal(m_pendingPos), tool->text, control, tool->area);
}

uo_tooltip::~uo_tooltip() = default;

qint16 uo_tooltip::controlregister(QWidget *controlobject, const QString &tip, qint16 flag)
{
    // Only the first registration reads tipstyle; a later change does not affect the window
    // already made.
    if (!m_window)
        m_window = std::make_unique<TooltipWindow>(tipstyle == style_balloontip);
    TooltipWindow::Tool tool;
    tool.flags = quint32(qint32(flag));
    tool.control = controlobject;
    // The id is taken before addTool() can refuse, so a refused first call uses up 1 and the next
    // tool gets 2.
    tool.id = toolid++;
    tool.text = tip.left(kMaxTextLength);
    if (controlobject)
        tool.area = QRect(0, 0, controlobject->width(), controlobject->height());
    if (!m_window->addTool(tool))
        return -1;
    return qint16(toolid - 1);
}

void uo_tooltip::showtip(QWidget *controlobject, const QPoint &pos)
{
    if (m_window)
        m_window->relayMouseMove(controlobject, pos);
}

} // namespace core
