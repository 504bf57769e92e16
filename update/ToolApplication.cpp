/*
 * Gives an already constructed QApplication its name, Chinese translations and window icon; the
 * icon serves as default for its windows.
 */
#include "update/ToolApplication.h"

#include "core/controls/Pictures.h"
#include "platform/Translations.h"

#include <QApplication>

namespace update {

void prepareToolApplication(QApplication &app, const QString &name)
{
    app.setApplicationName(name);
    platform::installChineseTranslations(app);
    QApplication::setWindowIcon(core::pictureIcon(QStringLiteral("tx\\tnsoft.ico")));
}

} // namespace update
