/*
 * Builds a fixed-size box from a picture and a close button. The constructor lays out the
 * controls; the first show event then calls open(), which turns the user's role into a sheet menu
 * and passes it to changeMenu().
 */
#include "core/base/w_about.h"

#include "core/base/Sheet.h"
#include "core/base/SheetMenu.h"
#include "core/controls/Pictures.h"
#include "core/controls/uo_picbutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace core {

w_about::w_about(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("w_about"));
    setWindowTitle(QStringLiteral("关于本系统"));
    setWindowIcon(pictureIcon(QStringLiteral("tx\\ruvo.ico")));
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);

    p_1 = new QLabel(this);
    p_1->setObjectName(QStringLiteral("p_1"));
    p_1->setPixmap(picturePixmap(QStringLiteral("tx\\ruvo.gif"))); // at the picture's own size
    p_1->setFocusPolicy(Qt::NoFocus);

    cb_6 = new uo_picbutton(this);
    cb_6->setObjectName(QStringLiteral("cb_6"));
    cb_6->buttontext = QStringLiteral("关闭(&E)");
    cb_6->tiptext = QStringLiteral("关闭本窗口");
    cb_6->movein_iconname = cb_6->moveout_iconname = QStringLiteral("tx\\exit.jpg");
    cb_6->movein_bold = true;
    cb_6->cancel = true;
    connect(cb_6, &uo_picbutton::clicked, this, [this] { closeWindow(this); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(p_1);
    layout->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cb_6);
    row->addSpacing(8);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize); // cannot be resized
}

void w_about::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A box that is hidden and shown again gets another show event; the flag keeps open() to the
    // first one.
    if (!m_opened) {
        m_opened = true;
        // Being virtual, open() reaches a derived class's version from here, which a call in the
        // constructor would not.
        open();
    }
}

void w_about::open()
{
    changeMenu(this, sheetMenuOf(roleMenu()));
}

} // namespace core
