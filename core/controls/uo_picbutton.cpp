/*
 * Builds one button from a plain widget, an inner push button that paints its own face and
 * caption, and a label with the icon on top. The public settings are taken over once, by
 * constructor at the first polish. From then on an event filter on the inner button feeds moves
 * and focus changes to m_logic, and applyLook copies the resulting look to both children. Resizes
 * also pass through the logic, which works in layout units, and placeParts converts back to
 * pixels. Inner clicks are sent on as the object's own signal.
 */
#include "core/controls/uo_picbutton.h"

#include "core/controls/Colors.h"
#include "core/controls/LayoutUnits.h"
#include "core/controls/Pictures.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QShortcut>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace core {

namespace {

Qt::Alignment horizontalAlignment(int value)
{
    switch (value) {
    case 0: return Qt::AlignLeft;
    case 1: return Qt::AlignHCenter;
    default: return Qt::AlignRight;
    }
}

Qt::Alignment verticalAlignment(int value)
{
    switch (value) {
    case 1: return Qt::AlignTop;
    case 3: return Qt::AlignBottom;
    default: return Qt::AlignVCenter; // centre, and multi-line (wrapped, centred)
    }
}

} // namespace

PicInnerButton::PicInnerButton(QWidget *parent) : QPushButton(parent) {}

void PicInnerButton::setCaptionLook(const QColor &color, int weight)
{
    // applyLook runs on every mouse move, so an unchanged look must not cause a repaint.
    if (m_color == color && m_weight == weight)
        return;
    m_color = color;
    m_weight = weight;
    update();
}

void PicInnerButton::setCaptionAlignment(int horizontal, int vertical)
{
    m_align = horizontalAlignment(horizontal) | verticalAlignment(vertical);
    m_wrap = vertical == 0;
    update();
}

void PicInnerButton::setFacePicture(const QString &name)
{
    if (m_face == name)
        return;
    m_face = name;
    update();
}

QSize PicInnerButton::sizeHint() const
{
    QFont f = font();
    // Measured in bold whatever the current weight, so the caption still fits when it turns bold
    // under the pointer. The "&" marks the shortcut letter and is not drawn. The added 16 and 10
    // pixels cover the insets of 12 and 6 used in paintEvent.
    f.setWeight(QFont::Weight(700));
    const QFontMetrics fm(f);
    QString caption = text();
    caption.remove(QLatin1Char('&'));
    return {fm.horizontalAdvance(caption) + 16, fm.height() + 10};
}

void PicInnerButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // With text and icon removed the style draws only the button's frame and background; the
    // picture and then the caption are painted over it.
    opt.text.clear();
    opt.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, opt);
    if (!isNoPicture(m_face)) {
        const QPixmap face = picturePixmap(m_face, size() - QSize(4, 4));
        if (!face.isNull())
            p.drawPixmap(rect().center() - face.rect().center(), face);
    }
    QFont f = font();
    f.setWeight(QFont::Weight(m_weight));
    p.setFont(f);
    // A disabled button takes the palette's grey and ignores the colour of the look.
    p.setPen(isEnabled() ? m_color : palette().color(QPalette::Disabled, QPalette::ButtonText));
    int flags = int(m_align) | Qt::TextShowMnemonic;
    if (m_wrap)
        flags |= Qt::TextWordWrap;
    // Where the style hides shortcut underlines, the "&" still has to be swallowed rather than
    // drawn.
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &opt, this))
        flags |= Qt::TextHideMnemonic;
    p.drawText(rect().adjusted(6, 3, -6, -3), flags, text());
}

void PicInnerButton::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // QPushButton would use the arrows to move the focus to a neighbouring button; ignoring
        // them hands the key to the parent.
        e->ignore();
        return;
    default:
        QPushButton::keyPressEvent(e);
    }
}

uo_picbutton *uo_picbutton::make(QWidget *parent, const QString &name, const QString &text, const QString &tip,
                                 const QString &picture)
{
    auto *b = new uo_picbutton(parent);
    b->setObjectName(name);
    b->buttontext = text;
    b->tiptext = tip;
    // Both states share one picture, so a swap does not change the icon.
    b->movein_iconname = b->moveout_iconname = picture;
    b->movein_bold = true;
    return b;
}

uo_picbutton::uo_picbutton(QWidget *parent) : QWidget(parent)
{
    m_pb = new PicInnerButton(this);
    m_pb->setObjectName(QStringLiteral("pb_1"));
    m_pb->setText(QStringLiteral("确定"));
    m_pb->setMouseTracking(true);
    // Moves and focus changes go to the inner button, so the outer object sees them only through
    // this filter.
    m_pb->installEventFilter(this);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("p_1"));
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents); // the icon takes no input of its own
    m_icon->setFocusPolicy(Qt::NoFocus);
    // The icon has to lie above the button to be seen; as it lets mouse events through, clicks on
    // it still reach the button.
    m_icon->raise();
    setFocusProxy(m_pb); // the inner button is the object's only tab stop
    setFocusPolicy(Qt::StrongFocus);
    resize(units::unitsToPixelsX(375), units::unitsToPixelsY(124));
    connect(m_pb, &QPushButton::clicked, this, &uo_picbutton::innerClicked);
}

void uo_picbutton::constructor()
{
    if (m_constructed)
        return;
    m_constructed = true;
    m_pb->setGeometry(rect());
    m_pb->setText(buttontext);
    QFont f = m_pb->font();
    f.setFamily(fontname);
    // Zero keeps the present size, and the sign is dropped: -12 and 12 both give 12 points.
    if (fontsize != 0)
        f.setPointSize(qAbs(fontsize));
    m_pb->setFont(f);
    m_pb->setCaptionAlignment(htext_align, vtext_align);
    if (cancel) {
        m_cancelKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        // Escape works wherever the focus is in the window. It goes through click, so it does
        // nothing while the inner button is disabled.
        m_cancelKey->setContext(Qt::WindowShortcut);
        connect(m_cancelKey, &QShortcut::activated, this, &uo_picbutton::click);
    }
    if (default_) {
        m_pb->setAutoDefault(true);
        m_pb->setDefault(true);
    }
    // Has to come before the lines below: the enabled state, the icon's place and the look are all
    // read from the logic.
    m_logic.construct(units::pixelsToUnitsX(width()), units::pixelsToUnitsY(height()), isEnabled());
    m_pb->setEnabled(m_logic.innerEnabled());
    placeParts();
    applyLook();
    // From here on minimumSizeHint measures the inner button instead of the settings, so layouts
    // are told to ask again.
    updateGeometry();
}

void uo_picbutton::click()
{
    if (m_pb->isEnabled())
        m_pb->click();
}

QSize uo_picbutton::sizeHint() const
{
    const QSize design(units::unitsToPixelsX(375), units::unitsToPixelsY(124));
    return design.expandedTo(minimumSizeHint());
}

QSize uo_picbutton::minimumSizeHint() const
{
    QSize inner = m_pb->sizeHint();
    if (!m_constructed) {
        // Asked before the settings are applied (a sheet takes its initial
        // size before it is shown): the caption and font the button will have.
        QFont f = m_pb->font();
        f.setFamily(fontname);
        if (fontsize != 0)
            f.setPointSize(qAbs(fontsize));
        f.setWeight(QFont::Weight(700));
        const QFontMetrics fm(f);
        QString caption = buttontext;
        caption.remove(QLatin1Char('&'));
        // The same sum as in PicInnerButton::sizeHint. The two must agree, or the button would
        // change size once it is constructed.
        inner = QSize(fm.horizontalAdvance(caption) + 16, fm.height() + 10);
    }
    // One picture in either state is enough to reserve the room, so the hint does not depend on
    // hovering. An icon_size of 16 adds 16 + 8 + 4 = 28 pixels.
    if (!isNoPicture(moveout_iconname) || !isNoPicture(movein_iconname))
        inner.rwidth() += icon_size + icon_size / 2 + 4;
    return inner;
}

bool uo_picbutton::event(QEvent *e)
{
    if (e->type() == QEvent::Polish && !m_constructed)
        constructor();
    return QWidget::event(e);
}

bool uo_picbutton::eventFilter(QObject *watched, QEvent *e)
{
    // Events before construction are left out, since the logic has not been set up yet.
    if (watched == m_pb && m_constructed) {
        switch (e->type()) {
        case QEvent::MouseMove: {
            const QPoint pos = static_cast<QMouseEvent *>(e)->position().toPoint();
            m_logic.mouseMove(units::pixelsToUnitsX(pos.x()), units::pixelsToUnitsY(pos.y()));
            applyLook();
            break;
        }
        case QEvent::Leave:
            // Qt reports the pointer leaving instead of a move outside a held
            // capture; it is the move that ends the tracking.
            if (!m_logic.picture_tr()) {
                m_logic.mouseMove(-1, -1);
                applyLook();
            }
            break;
        case QEvent::FocusIn:
            m_logic.getFocus();
            applyLook();
            break;
        case QEvent::FocusOut:
            m_logic.loseFocus();
            applyLook();
            break;
        default: break;
        }
    }
    // The filter only watches: the event goes on to the inner button, which still handles its own
    // presses and focus.
    return QWidget::eventFilter(watched, e);
}

void uo_picbutton::changeEvent(QEvent *e)
{
    // A change before construction needs no handling, because constructor reads isEnabled itself.
    if (e->type() == QEvent::EnabledChange && m_constructed) {
        // The inner button follows the object's own enabled property.
        m_logic.setInnerEnabled(isEnabled());
        m_pb->setEnabled(isEnabled());
    }
    QWidget::changeEvent(e);
}

void uo_picbutton::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (m_constructed) {
        // The inner button and the icon follow when a layout resizes the object.
        m_logic.layout(units::pixelsToUnitsX(width()), units::pixelsToUnitsY(height()));
        placeParts();
    }
}

void uo_picbutton::mouseReleaseEvent(QMouseEvent *e)
{
    // A left click that reaches the object itself rather than the inner button.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(e);
}

void uo_picbutton::innerClicked()
{
    m_logic.clicked();
    // The signal is queued so that the inner button finishes its click handling first; a slot may
    // then close or delete this object. If the object is gone before the call is due, Qt drops it.
    QMetaObject::invokeMethod(this, [this] { emit clicked(); }, Qt::QueuedConnection);
}

void uo_picbutton::placeParts()
{
    m_pb->setGeometry(rect());
    const QRect icon = m_logic.iconRect();
    // Only the position is converted; icon_size is already in pixels.
    m_icon->setGeometry(units::unitsToPixelsX(icon.x()), units::unitsToPixelsY(icon.y()), icon_size, icon_size);
    m_icon->raise();
}

void uo_picbutton::applyLook()
{
    const PicButtonLook &look = m_logic.look();
    m_pb->setToolTip(look.tipText);
    m_pb->setFacePicture(look.facePicture);
    m_pb->setCaptionLook(colorOf(look.fontColor, palette()), look.weight);
    m_icon->setPixmap(picturePixmap(look.iconName, QSize(icon_size, icon_size)));
    m_icon->setVisible(look.iconVisible);
}

} // namespace core
