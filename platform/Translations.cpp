/*
 * Loads the `qtbase` translation for Chinese (China) from Qt's own translations directory and
 * installs it.
 */
#include "platform/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace platform {

bool installChineseTranslations(QCoreApplication &app)
{
    static QTranslator qt;
    // Once the static translator holds texts, further calls neither load nor install it again.
    if (!qt.isEmpty())
        return true;
    if (!qt.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return app.installTranslator(&qt);
}

} // namespace platform
