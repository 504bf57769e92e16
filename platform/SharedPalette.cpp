/*
 * Caches palettes that differ from a base by one colour, so repeated requests get copies sharing
 * one cache key.
 */
#include "platform/SharedPalette.h"

#include <QHash>

namespace platform {

QPalette sharedPalette(const QPalette &base, QPalette::ColorRole role, const QColor &colour)
{
    using Key = QPair<qint64, quint64>;
    static QHash<Key, QPalette> made;
    // The role fills the upper 32 bits and the colour the lower 32, so they cannot collide.
    const Key key(base.cacheKey(), (quint64(role) << 32) | colour.rgba());
    auto it = made.constFind(key);
    if (it == made.constEnd()) {
        if (made.size() >= 256) // palettes or styles changed many times over
            made.clear();
        QPalette p = base;
        p.setColor(role, colour);
        it = made.insert(key, p);
    }
    return *it;
}

} // namespace platform
