/*
 * Keeps a status bar's parts in two parallel lists, right edges and contents, and paints them
 * itself. Setters store a value and schedule a repaint; partRect turns the edges into rectangles,
 * and both painting and the hit test use it, so a click finds the part that is seen. Resizes,
 * refreshes, double-clicks and timer ticks reach the owner through virtual hooks whose default
 * bodies emit signals. Icons sit in one table shared by all bars and travel as integer handles.
 */
#include "core/controls/u_statusbar.h"

#include "core/controls/Colors.h"
#include "core/controls/Pictures.h"
#include "core/services/n_cst_menu.h"
#include "core/services/n_cst_numerical.h"
#include "core/services/n_cst_tmgsingle.h"
#include "core/services/n_tmg.h"

#include <QAction>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <functional>

namespace core {

namespace {

QHash<qint32, QIcon> &iconTable()
{
    static QHash<qint32, QIcon> table;
    return table;
}

constexpr int kBorderH = 0;
constexpr int kBorderV = 2;
constexpr int kBorderBetween = 2;

} // namespace

u_statusbar::u_statusbar(QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(true);
    setMinimumHeight(22);
}

u_statusbar::~u_statusbar()
{
    // A QPointer does not own its target. It turns null when the timer has been destroyed
    // elsewhere, and deleting null does nothing.
    delete inv_timer.data();
}

void u_statusbar::constructor()
{
    if (m_constructed)
        return;
    m_constructed = true;
    of_setbackgroundcolor(clr_default);
    // The search starts at the parent, not at the bar. Without an enclosing window iw_parent stays
    // null.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (w->isWindow()) {
            iw_parent = w;
            break;
        }
    }
    // The flag is read only here, so it must be set before the bar is polished; setting it later
    // creates no timer. of_setsingle has to come first, as inv_single is used right after it.
    if (ib_usetimer) {
        inv_timer = new n_tmg;
        inv_timer->of_setsingle(true);
        if (inv_timer->inv_single)
            inv_timer->inv_single->of_register(this, QStringLiteral("ue_timer"), 1.0f);
    }
}

bool u_statusbar::event(QEvent *e)
{
    // Polish arrives just before the first show, when the owner has had the chance to fill the
    // public fields.
    if (e->type() == QEvent::Polish && !m_constructed)
        constructor();
    return QStatusBar::event(e);
}

bool u_statusbar::validPart(int part) const
{
    return part >= 0 && part < m_parts.size();
}

qint16 u_statusbar::of_gettextlength(qint32 part) const
{
    // The drawing type lies in the high word of the reply and is dropped.
    return qint16(of_gettext(qint16(part)).size() & 0xFFFF);
}

bool u_statusbar::of_settext(qint16 part, qint16 style, const QString &text)
{
    // The control takes the part number and the style in one word.
    const int word = part + style;
    // The low byte is the part and the rest is the style. Part 2 with style 256 gives the word
    // 258, which splits into 2 and 256 again; part 255 with 512 gives 767 and addresses the simple
    // text. A style must therefore leave its low eight bits clear, or it would shift the part
    // number.
    const int p = word & 0xFF;
    const int s = word & ~0xFF;
    if (p == kSimplePart) {
        m_simplePart.text = text;
        m_simplePart.style = s;
    } else if (validPart(p)) {
        m_parts[p].text = text;
        m_parts[p].style = s;
    } else {
        return false;
    }
    update();
    return true;
}

QString u_statusbar::of_gettext(qint16 part) const
{
    if (part == kSimplePart)
        return m_simplePart.text;
    return validPart(part) ? m_parts[part].text : QString();
}

qint16 u_statusbar::of_getstyle(qint16 part) const
{
    if (part == kSimplePart)
        return qint16(m_simplePart.style);
    return validPart(part) ? qint16(m_parts[part].style) : qint16(0);
}

bool u_statusbar::of_setsimple(bool simple)
{
    m_simple = simple;
    update();
    return true;
}

quint32 u_statusbar::of_setbackgroundcolor(quint32 colour)
{
    const quint32 previous = m_background;
    m_background = colour;
    update();
    return previous;
}

qint32 u_statusbar::of_getparts(QList<qint32> &al_parts) const
{
    // Reports at most 128 parts, even though of_setparts accepts 256. The caller's list grows when
    // it is too short but is never shrunk, so only the first n entries belong to the answer.
    const int n = int(qMin<qsizetype>(m_edges.size(), kMaxReadParts));
    if (n < 1)
        return n;
    if (al_parts.size() < n)
        al_parts.resize(n);
    for (int i = 0; i < n; ++i)
        al_parts[i] = m_edges[i];
    return n;
}

bool u_statusbar::of_setparts(const QList<qint32> &al_parts)
{
    if (al_parts.isEmpty())
        return false;
    m_edges = al_parts.mid(0, kMaxParts);
    // Both lists must keep the same length, because validPart checks m_parts while partRect
    // indexes m_edges. Parts that survive keep their text, style and icon; added ones start empty.
    m_parts.resize(m_edges.size());
    update();
    return true;
}

bool u_statusbar::of_seticon(qint16 part, qint32 icon)
{
    if (!validPart(part))
        return false;
    m_parts[part].icon = icon;
    update();
    return true;
}

qint32 u_statusbar::of_geticon(qint16 part) const
{
    return validPart(part) ? m_parts[part].icon : 0;
}

QRect u_statusbar::partRect(int part) const
{
    // A negative edge means the bar's current width, so such a part follows a resize without new
    // edges. With edges 100, 200 and -1 in a bar 500 wide, part 1 spans 102 to 200 and part 2
    // spans 202 to 500.
    auto edge = [&](int i) { return m_edges[i] < 0 ? width() : int(m_edges[i]); };
    const int left = part == 0 ? 0 : edge(part - 1) + kBorderBetween;
    const int right = edge(part);
    return QRect(QPoint(left, kBorderV), QPoint(right, height() - 1));
}

bool u_statusbar::of_getrect(qint32 part, qint32 &top, qint32 &left, qint32 &right, qint32 &bottom) const
{
    if (!validPart(part))
        return false;
    const QRect r = partRect(part);
    top = r.top();
    left = r.left();
    right = r.right();
    bottom = r.bottom();
    return true;
}

bool u_statusbar::of_getborders(qint32 &horizontal, qint32 &vertical, qint32 &between) const
{
    horizontal = kBorderH;
    vertical = kBorderV;
    between = kBorderBetween;
    return true;
}

qint16 u_statusbar::of_getpart(qint16 x, qint16 y) const
{
    QList<qint32> edges;
    const qint32 n = of_getparts(edges);
    for (int i = 0; i < n; ++i) {
        qint32 top = 0, left = 0, right = 0, bottom = 0;
        if (!of_getrect(i, top, left, right, bottom))
            continue;
        // All four borders count as inside. The gap between two parts belongs to neither: with
        // edges 100 and 200, x = 101 lies past part 0 and before part 1, and the result is -1.
        if (left <= x && x <= right && top <= y && y <= bottom)
            return qint16(i);
    }
    return -1;
}

qint16 u_statusbar::of_setrefreshinterval(std::optional<double> interval)
{
    if (!interval)
        return -1;
    // Only the stored value changes; the period given to the timer in constructor stays 1.0.
    idc_refreshinterval = interval;
    return 1;
}

quint32 u_statusbar::of_loadicon(const QString &name)
{
    const QIcon icon = pictureIcon(name);
    if (icon.isNull())
        return 0;
    // Handles start at 1, which keeps 0 free for "no icon". Each successful load adds an entry,
    // also for a name loaded before, and entries stay for the life of the program.
    static qint32 next = 0;
    iconTable().insert(++next, icon);
    return quint32(next);
}

QIcon u_statusbar::iconOf(qint32 handle)
{
    return iconTable().value(handle);
}

void u_statusbar::ue_refresh()
{
    // The layout hook runs first because the owner may set new parts in it; the count read
    // afterwards is then the current one.
    size(0, width(), height());
    QList<qint32> edges;
    const qint32 n = of_getparts(edges);
    for (int i = 0; i < n; ++i)
        ue_refreshstatusbar(qint16(i));
}

qint32 u_statusbar::ue_menuselect(QAction *item, quint16 aui_flags, QWidget *menu)
{
    if (!item && !menu) {
        of_settext(0, sbt_noborders, is_idletext);
        return 0;
    }
    const n_cst_numerical numbers;
    // Items of the system menu have no micro-help here, so part 0 falls back to the idle text.
    if (numbers.of_bitwiseand(n_cst_numerical::Long(aui_flags), n_cst_numerical::Long(n_cst_menu::mf_sysmenu)) == qint32(n_cst_menu::mf_sysmenu)) {
        of_settext(0, sbt_noborders, is_idletext);
        return 0;
    }
    const n_cst_menu menus;
    QString text(255, QLatin1Char(' '));
    // This return and the two below leave part 0 with the text it already shows.
    if (menus.of_getmenustring(item, text, 255) < 1)
        return 0;
    QWidget *current = windowMenu(iw_parent);
    if (!current)
        return 0;
    // The highlighted item itself when it belongs to the window's menu; an item
    // found by its text otherwise.
    std::function<bool(QWidget *)> holds = [&](QWidget *m) {
        for (QAction *a : m->actions()) {
            if (a == item)
                return true;
            if (a->menu() && holds(a->menu()))
                return true;
        }
        return false;
    };
    QAction *found = holds(current) ? item : menus.of_findmenu(current, text);
    if (!found)
        return 0;
    of_settext(0, sbt_noborders, found->statusTip());
    return 0;
}

void u_statusbar::doubleclicked(quint32, qint16 xpos, qint16 ypos)
{
    const qint16 part = of_getpart(xpos, ypos);
    if (part != -1)
        ue_doubleclicked(part);
}

void u_statusbar::ue_timer()
{
    emit timerTicked();
}

void u_statusbar::size(quint32, int newwidth, int newheight)
{
    emit sized(newwidth, newheight);
}

void u_statusbar::ue_refreshstatusbar(qint16 ai_part)
{
    emit refreshPart(ai_part);
}

void u_statusbar::ue_doubleclicked(qint16 ai_part)
{
    emit partDoubleClicked(ai_part);
}

void u_statusbar::resizeEvent(QResizeEvent *e)
{
    QStatusBar::resizeEvent(e);
    size(0, width(), height());
}

void u_statusbar::mouseDoubleClickEvent(QMouseEvent *e)
{
    const QPoint p = e->position().toPoint();
    doubleclicked(quint32(e->modifiers()), qint16(p.x()), qint16(p.y()));
}

// The base class is not called, so text given to showMessage is not drawn; only the parts or the
// simple text appear.
void u_statusbar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The default colour leaves the bar unfilled. For others the low 24 bits hold the colour and
    // the top byte is dropped.
    if (m_background != clr_default)
        p.fillRect(rect(), colorOf(qint32(m_background & 0xFFFFFF), palette()));
    auto drawPart = [&](const QRect &r, const Part &part) {
        // No border wins over the raised look; a style with neither bit gets a sunken frame.
        if (!(part.style & sbt_noborders)) {
            QStyleOptionFrame opt;
            opt.initFrom(this);
            opt.rect = r;
            opt.lineWidth = 1;
            opt.state |= (part.style & sbt_popout) ? QStyle::State_Raised : QStyle::State_Sunken;
            style()->drawPrimitive(QStyle::PE_Frame, &opt, &p, this);
        }
        QRect inner = r.adjusted(3, 1, -3, -1);
        const QIcon icon = iconOf(part.icon);
        if (!icon.isNull()) {
            // The icon shrinks with a low bar. At a height of 22 the part is 20 high and its inner
            // area 18, so the icon gets its full 16 pixels and the text moves right by 19.
            const int s = qMin(16, inner.height());
            icon.paint(&p, QRect(inner.left(), inner.center().y() - s / 2, s, s));
            inner.setLeft(inner.left() + s + 3);
        }
        p.setPen(palette().color(QPalette::WindowText));
        const Qt::Alignment dir = (part.style & sbt_rtlreading) ? Qt::AlignRight : Qt::AlignLeft;
        p.drawText(inner, int(dir | Qt::AlignVCenter), part.text);
    };
    // Simple mode hides the parts but leaves their contents alone, so they reappear when it is
    // switched off.
    if (m_simple) {
        drawPart(rect(), m_simplePart);
        return;
    }
    for (int i = 0; i < m_parts.size(); ++i)
        drawPart(partRect(i), m_parts[i]);
}

} // namespace core
