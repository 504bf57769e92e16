/*
 * Locates the manual's contents page and hands it to the desktop, reporting a failure in a message
 * box.
 */
#include "menus/Help.h"

#include "platform/MessageService.h"
#include "platform/Paths.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace menus {

QString manualContentsPath()
{
    return QDir(platform::clientDir()).filePath(QStringLiteral("manual/index.html"));
}

void openManual(QWidget *parent)
{
    showManual(manualContentsPath(), parent);
}

bool showManual(const QString &path, QWidget *parent)
{
    const QString shown = QDir::toNativeSeparators(path);
    // Stays empty on success, so it doubles as the result. The file is tested first, since a
    // missing page needs a different message from one that the desktop could not open.
    QString text;
    if (!QFileInfo(path).isFile())
        text = QStringLiteral("找不到操作手册。") + QChar(13) + QStringLiteral("手册文件应在：") + shown;
    else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        text = QStringLiteral("无法显示操作手册，请用浏览器打开手册文件：") + QChar(13) + shown;
    if (text.isEmpty())
        return true;
    platform::messageBox(QStringLiteral("系统帮助"), text, platform::Icon::Information, platform::Buttons::Ok, 1, parent);
    return false;
}

} // namespace menus
