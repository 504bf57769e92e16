/*
 * Supplies title and version literals; both carry the version number and change together.
 */
#include "core/AppInfo.h"

namespace core {

QString systemTitle()
{
    return QStringLiteral("星衡 V3.22");
}

QString programVersion()
{
    return QStringLiteral("3.22");
}

} // namespace core
