#pragma once
// A control's tooltip service: one tooltip window per service, created at the
// first registration; each registered control (a tool, with its text and area)
// relays its mouse moves to the window, which pops the text up when the
// pointer rests on the tool and hides it when the pointer leaves.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

namespace core {

// The tooltip window of one service.
class TooltipWindow : public QObject {
    Q_OBJECT
public:
    explicit TooltipWindow(bool balloon);

    struct Tool {
        qint32 id = 0;
        QPointer<QWidget> control;
        QString text;
        QRect area; // pixels, in the control's coordinates
        quint32 flags = 0;
    };

    bool isBalloon() const { return m_balloon; }
    // Adds a tool; false (refused) when the control is missing.
    bool addTool(const Tool &tool);
    // A mouse move over `control` at `pos` (pixels, control coordinates).
    void relayMouseMove(QWidget *control, const QPoint &pos);

    const std::vector<Tool> &tools() const { return m_tools; }
    int relayedMoves() const { return m_relayed; }
    // Pops the pending tip up now instead of after the resting time.
    void popUpNow();

    // How long the pointer must rest before the tip shows.
    static constexpr int kRestMs = 600;

private:
    const Tool *toolFor(const QWidget *control) const;

    bool m_balloon;
    std::vector<Tool> m_tools;
    QTimer m_rest;
    QPointer<QWidget> m_pendingControl;
    QPoint m_pendingPos;
    int m_relayed = 0;
};

class uo_tooltip {
public:
    static constexpr qint16 style_normal = 0;
    static constexpr qint16 style_balloontip = 1;
    static constexpr int kMaxTextLength = 80;

    uo_tooltip() = default;
    ~uo_tooltip();
    uo_tooltip(const uo_tooltip &) = delete;
    uo_tooltip &operator=(const uo_tooltip &) = delete;

    // Style of the tooltip window still to be created: 1 balloon, any other
    // value the ordinary one; read when the window is created.
    qint16 tipstyle = style_normal;
    // Id the next registered tool receives.
    qint32 toolid = 1;

    // Makes `controlobject` a tool with the text `tip` (its first 80
    // characters) over the control's whole area as large as it is now.
    // Returns the tool's id, or -1 when the tooltip window refused it.
    qint16 controlregister(QWidget *controlobject, const QString &tip, qint16 flag);
    // Relays the mouse move at `pos` (pixels, control coordinates) that the
    // control is handling.
    void showtip(QWidget *controlobject, const QPoint &pos);

    // The tooltip window, or null while none was made.
    TooltipWindow *hwndtt() const { return m_window.get(); }

private:
    std::unique_ptr<TooltipWindow> m_window;
};

} // namespace core

using core::uo_tooltip;
