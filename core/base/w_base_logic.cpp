/*
 * Turns a header click into the grid's next sort text.
 */
#include "core/base/w_base_logic.h"

namespace core {

QString toggledSort(const QString &clickedObject, const QString &currentSort)
{
    if (!clickedObject.endsWith(QLatin1String("_t"), Qt::CaseSensitive))
        return {};
    const QString column = clickedObject.chopped(2);
    // With "a A, b D" this compares against "a A, b", so a several-column sort starts over
    // ascending.
    if (column != currentSort.chopped(qMin<qsizetype>(2, currentSort.size())))
        return column + QLatin1String(" A");
    const QChar direction = currentSort.isEmpty() ? QChar() : currentSort.back();
    return column + (direction == QLatin1Char('A') ? QLatin1String(" D") : QLatin1String(" A"));
}

} // namespace core
