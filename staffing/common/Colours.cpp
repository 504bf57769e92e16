/*
 * Builds the grids' per-row colour expression as text: a background with 255 becomes
 * "if(currentrow()=getrow(),get_xzbj(),255)".
 */
#include "staffing/common/Colours.h"

namespace staffing {

QString currentRowOr(bool background, qint64 other)
{
    return QStringLiteral("if(currentrow()=getrow(),%1(),%2)")
        .arg(background ? QStringLiteral("get_xzbj") : QStringLiteral("get_xzqj"))
        .arg(other);
}

} // namespace staffing
