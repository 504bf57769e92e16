#include "menus/Help.h"

#include "platform/Paths.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>
#include <QtDebug>

namespace menus {

QString manualContentsPath()
{
    return QDir(platform::clientDir()).filePath(QStringLiteral("manual/index.html"));
}

void openManual()
{
    const QString path = manualContentsPath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        qInfo("The manual %s could not be shown.", qPrintable(path));
}

} // namespace menus
