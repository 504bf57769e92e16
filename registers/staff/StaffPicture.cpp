/*
 * Shows one image in a label of fixed width. Bytes, file and placeholder alike end up unscaled in
 * m_source, and fit() draws a scaled copy of it, again after each resize, so repeated resizing
 * costs no sharpness.
 */
#include "registers/staff/StaffPicture.h"

#include "core/controls/Pictures.h"

#include <QPixmap>

namespace registers {

namespace {
const QString Placeholder = QStringLiteral("tx\\photo.png");
}

StaffPicture::StaffPicture(QWidget *parent) : QLabel(parent)
{
    setFrameShape(QFrame::Box);
    setAlignment(Qt::AlignCenter);
    setFixedWidth(PaneWidth);
    setMinimumHeight(40);
    // The height the layout gives; the image never asks for more.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    showPlaceholder();
}

// QLabel's own hint follows its pixmap; the fixed one keeps a drawn image from changing the
// layout.
QSize StaffPicture::sizeHint() const
{
    return {PaneWidth, 150};
}

QSize StaffPicture::minimumSizeHint() const
{
    return {PaneWidth, 40};
}

void StaffPicture::showPlaceholder()
{
    m_source = core::picturePixmap(Placeholder, QSize(128, 128));
    m_size = m_source.size();
    m_placeholder = true;
    fit();
}

void StaffPicture::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

// Scales by the tighter side: 600x800 in a room of 150x100 is drawn at 75x100.
void StaffPicture::fit()
{
    const QSize room = contentsRect().size();
    // Scaling into an empty room would yield a null pixmap.
    if (m_source.isNull() || room.isEmpty()) {
        setPixmap(m_source);
        return;
    }
    setPixmap(m_source.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void StaffPicture::showPixmap(const QPixmap &pixmap)
{
    // Empty bytes, undecodable data and an unreadable file all arrive here as a null pixmap.
    if (pixmap.isNull()) {
        showPlaceholder();
        return;
    }
    m_source = pixmap;
    m_size = pixmap.size();
    m_placeholder = false;
    fit();
}

void StaffPicture::showBytes(const QByteArray &bytes)
{
    QPixmap pm;
    if (!bytes.isEmpty())
        pm.loadFromData(bytes);
    showPixmap(pm);
}

void StaffPicture::showFile(const QString &path)
{
    showPixmap(QPixmap(path));
}

} // namespace registers
