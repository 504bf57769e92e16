#include "registers/staff/StaffPicture.h"

#include "core/controls/Pictures.h"

#include <QPixmap>

namespace registers {

namespace {
const QString Placeholder = QStringLiteral("tx\\photo.png");
}

StaffPicture::StaffPicture(QWidget *parent) : QLabel(parent)
{
    setScaledContents(true);
    setFrameShape(QFrame::Box);
    setMinimumSize(60, 40);
    showPlaceholder();
}

QSize StaffPicture::sizeHint() const
{
    return {150, 150};
}

void StaffPicture::showPlaceholder()
{
    setPixmap(core::picturePixmap(Placeholder, QSize(128, 128)));
    m_size = pixmap().size();
    m_placeholder = true;
}

void StaffPicture::showPixmap(const QPixmap &pixmap)
{
    if (pixmap.isNull()) {
        showPlaceholder();
        return;
    }
    setPixmap(pixmap);
    m_size = pixmap.size();
    m_placeholder = false;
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
