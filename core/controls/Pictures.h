#pragma once
// Pictures by name. A name such as "tx\add.jpg" names a picture of the
// client's own set, a name ending in "!" (such as "Find!") one of the
// built-in pictures; an empty name (or blanks) names no picture.
//
// Lookup order for "tx\…" names: a file of that name among the Qt resources
// (":/tx/add.jpg"), then the client's drawn picture of that base name. Any
// other name is tried as a file path.
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStyle>

namespace core {

// True when `name` names no picture (empty or blanks only).
bool isNoPicture(const QString &name);

// The picture as an icon (null when the name is empty or names nothing).
QIcon pictureIcon(const QString &name);

// The picture drawn at `size` pixels (null when there is none). Pictures
// without a natural size (the drawn ones) are drawn at that size; files keep
// their own size when `size` is empty. The client's own and the built-in
// pictures are drawn once per size and shared, so that what Qt keeps of a
// picture it has shown (keyed by the picture) serves every window showing it.
QPixmap picturePixmap(const QString &name, const QSize &size = {});

// One of the style's own icons, made once and shared by every control that
// shows it.
QIcon styleIcon(QStyle::StandardPixmap which);

// The natural size of a picture in pixels (the drawn about-box picture has
// one; icons are 32 × 32); an empty size when there is none.
QSize pictureSize(const QString &name);

} // namespace core
