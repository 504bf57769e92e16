/*
 * A drop-down list that runs the shared tooltip and colour code ahead of the normal mouse and
 * focus handling, and that raises its size hints until the tallest entry fits. Both hints go
 * through tallEnough, which compares the needed line height with the field height the style would
 * leave at that size.
 */
#include "core/controls/uo_ddlb.h"

#include "core/controls/LayoutUnits.h"

#include <algorithm>

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace core {

uo_ddlb *uo_ddlb::make(QWidget *parent, const QString &name, const QString &tip, int width)
{
    auto *l = new uo_ddlb(parent);
    l->setObjectName(name);
    l->tag = tip;
    l->setMinimumContentsLength(width);
    return l;
}

uo_ddlb::uo_ddlb(QWidget *parent) : QComboBox(parent), TipControl(std::nullopt)
{
    applyClassFont(this);
    setMouseTracking(true);
    setEditable(false);
    resize(units::unitsToPixelsX(549), units::unitsToPixelsY(132));
}

namespace {

// The height of the text field of `box` at `size`, and the height its
// tallest entry's line takes in its font (fallback fonts included).
int fieldHeight(const QComboBox *box, QSize size)
{
    // The option is filled by hand because the size in question is a proposed one, not the box's
    // current size.
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.rect = QRect(QPoint(0, 0), size);
    option.editable = box->isEditable();
    return box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).height();
}

int lineHeight(const QComboBox *box)
{
    const QFontMetrics fm(box->font());
    const QRect room(0, 0, 100000, 1000);
    // The sample gives an empty list a sensible height: a Chinese character plus a letter with a
    // descender.
    int need = fm.boundingRect(room, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("中g")).height();
    for (int i = 0; i < box->count(); ++i)
        need = std::max(need, fm.boundingRect(room, Qt::AlignLeft | Qt::AlignVCenter, box->itemText(i)).height());
    return need;
}

QSize tallEnough(const QComboBox *box, QSize hint)
{
    // The shortfall is added to the whole box. If a line needs 24 pixels and a hint of 28 leaves a
    // field of 20, the hint becomes 32.
    const int lacking = lineHeight(box) - fieldHeight(box, hint);
    if (lacking > 0)
        hint.rheight() += lacking;
    return hint;
}

} // namespace

QSize uo_ddlb::sizeHint() const
{
    return tallEnough(this, QComboBox::sizeHint());
}

QSize uo_ddlb::minimumSizeHint() const
{
    return tallEnough(this, QComboBox::minimumSizeHint());
}

void uo_ddlb::mouseMoveEvent(QMouseEvent *e)
{
    mouse_move(this, e->position().toPoint());
    QComboBox::mouseMoveEvent(e);
}

void uo_ddlb::focusInEvent(QFocusEvent *e)
{
    getfocus(this);
    QComboBox::focusInEvent(e);
}

void uo_ddlb::focusOutEvent(QFocusEvent *e)
{
    losefocus(this);
    QComboBox::focusOutEvent(e);
}

} // namespace core
