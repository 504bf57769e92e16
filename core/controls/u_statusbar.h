#pragma once
// The status bar of the main frame: parts with right edges in pixels (-1 =
// to the right end), a text with a drawing style and an icon per part, simple
// mode, background colour, part geometry and hit test. Besides, it shows the
// micro-help of the highlighted menu item of its window in part 0, asks its
// owner to fill every part again (ue_refresh), reports double-clicks by part,
// and can run a refresh timer.
//
// The owner (the frame) extends the events either by subclassing (override
// the virtual hooks) or by connecting to the signals they emit by default:
//   size               -> sized(width, height)      lay out the parts
//   ue_refreshstatusbar -> refreshPart(part)       fill a part's text and icon
//   ue_doubleclicked   -> partDoubleClicked(part)
//   ue_timer           -> timerTicked()
// The frame forwards the highlighted menu item to ue_menuselect (for example
// from QMenu::hovered and, with a null item, when the menu closes).
//
// Micro-help texts are the status tips of the menu's actions.
#include <QList>
#include <QPointer>
#include <QStatusBar>
#include <optional>

class QAction;

namespace core {

class n_tmg;

class u_statusbar : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int sbt_noborders = 256;
    static constexpr int sbt_popout = 512;
    static constexpr int sbt_rtlreading = 1024;
    static constexpr int sbt_ownerdraw = 4096;
    static constexpr quint32 clr_default = 4278190080u;
    static constexpr int kSimplePart = 255;
    static constexpr int kMaxParts = 256;
    static constexpr int kMaxReadParts = 128;

    explicit u_statusbar(QWidget *parent = nullptr);
    ~u_statusbar() override;

    // ---- instance variables ----
    QPointer<n_tmg> inv_timer;               // the refresh timer (owned), when ib_usetimer was set
    QPointer<QWidget> iw_parent;             // the nearest enclosing window
    bool ib_usetimer = false;                // read by the constructor
    std::optional<double> idc_refreshinterval = 0.0; // kept for the owner
    QList<qint32> il_hicons;                 // icon handles kept for the owner
    QString is_idletext;                     // part 0 text when no menu item is highlighted

    // Finds the parent window, sets the default background and creates the
    // timer when asked; runs by itself before the bar is first shown.
    void constructor();

    // ---- operations ----
    qint16 of_gettextlength(qint32 part) const;
    bool of_settext(qint16 part, qint16 style, const QString &text);
    bool of_settext(qint16 part, const QString &text) { return of_settext(part, 0, text); }
    QString of_gettext(qint16 part) const;
    qint16 of_getstyle(qint16 part) const;
    bool of_issimple() const { return m_simple; }
    bool of_setsimple(bool simple);
    quint32 of_setbackgroundcolor(quint32 colour);
    qint32 of_getparts(QList<qint32> &al_parts) const;
    bool of_setparts(const QList<qint32> &al_parts);
    bool of_seticon(qint16 part, qint32 icon);
    qint32 of_geticon(qint16 part) const;
    bool of_getrect(qint32 part, qint32 &top, qint32 &left, qint32 &right, qint32 &bottom) const;
    bool of_getborders(qint32 &horizontal, qint32 &vertical, qint32 &between) const;
    qint16 of_getpart(qint16 x, qint16 y) const;
    std::optional<double> of_getrefreshinterval() const { return idc_refreshinterval; }
    qint16 of_setrefreshinterval(std::optional<double> interval);
    // Loads a 16 × 16 icon from a picture name or file; 0 when there is none.
    static quint32 of_loadicon(const QString &as_filename);
    // The icon behind a handle of of_loadicon (null for 0 or an unknown one).
    static QIcon iconOf(qint32 handle);

    // ---- events ----
    // Re-docks the bar (the owner lays out the parts) and has the owner fill
    // every part, 0 first.
    void ue_refresh();
    // The highlighted menu item: `item` null and `menu` null when the menu
    // closed; flags with bit 8192 for an item of a window's system menu.
    qint32 ue_menuselect(QAction *item, quint16 aui_flags, QWidget *menu);
    // A double-click at (xpos, ypos), pixels relative to the bar.
    void doubleclicked(quint32 flags, qint16 xpos, qint16 ypos);

public slots:
    // Target of the refresh timer.
    virtual void ue_timer();

signals:
    void sized(int width, int height);
    void refreshPart(int part);
    void partDoubleClicked(int part);
    void timerTicked();

protected:
    // Hooks for an owner that subclasses; by default they emit the signals.
    virtual void size(quint32 sizetype, int newwidth, int newheight);
    virtual void ue_refreshstatusbar(qint16 ai_part);
    virtual void ue_doubleclicked(qint16 ai_part);

    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    struct Part {
        QString text;
        int style = 0;
        qint32 icon = 0;
    };
    QRect partRect(int part) const;
    bool validPart(int part) const;

    QList<qint32> m_edges{-1};
    QList<Part> m_parts{Part{}};
    Part m_simplePart;
    bool m_simple = false;
    quint32 m_background = clr_default;
    bool m_constructed = false;
};

} // namespace core

using core::u_statusbar;
