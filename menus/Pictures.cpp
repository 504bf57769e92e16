/*
 * Turns stored picture names into icons and stored shortcut numbers into key sequences.
 * menuPicture asks the core picture set first and turns to its own small table only when that
 * gives a null icon. Both functions answer unknown input with an empty value.
 */
#include "menus/Pictures.h"

#include "core/controls/Pictures.h"

#include <QApplication>
#include <QHash>
#include <QStyle>

namespace menus {

namespace {

struct Stock {
    const char *theme;
    QStyle::StandardPixmap fallback;
};

// Stock names, lower-cased, that only the menus use.
const QHash<QString, Stock> &menuStock()
{
    static const QHash<QString, Stock> pictures{
        {QStringLiteral("update5!"), {"view-refresh", QStyle::SP_BrowserReload}},
        {QStringLiteral("custom016!"), {"dialog-password", QStyle::SP_DialogApplyButton}},
        {QStringLiteral("custom076!"), {"dialog-warning", QStyle::SP_MessageBoxWarning}},
        {QStringLiteral("custom038!"), {"mail-mark-task", QStyle::SP_DialogYesButton}},
        {QStringLiteral("custom059!"), {"media-playlist-shuffle", QStyle::SP_BrowserReload}},
        {QStringLiteral("custom023!"), {"mail-send", QStyle::SP_ArrowUp}},
    };
    return pictures;
}

} // namespace

QIcon menuPicture(const QString &name)
{
    QIcon icon = core::pictureIcon(name);
    if (!icon.isNull())
        return icon;
    // The table's keys are lower-case, so the name is folded before the lookup: "Custom016!" finds
    // "custom016!".
    const auto found = menuStock().constFind(name.trimmed().toLower());
    if (found == menuStock().constEnd())
        return {};
    // The style's standard icon is the fallback for a desktop theme that lacks the named one.
    return QIcon::fromTheme(QString::fromLatin1(found->theme),
                            QApplication::style()->standardIcon(found->fallback));
}

QKeySequence shortcutFromCode(int code)
{
    if (code <= 0)
        return {};
    // The low byte is the key, the bits above it are flags: 627 is 512 + 115, so Alt with 112 + 3,
    // which is F4.
    const int key = code & 0xFF;
    int qtKey = 0;
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        qtKey = key; // Qt::Key_A … Key_Z and Key_0 … Key_9 have the same codes
    else if (key >= 112 && key <= 135)
        qtKey = Qt::Key_F1 + (key - 112);
    else
        return {};
    Qt::KeyboardModifiers modifiers;
    if (code & 256)
        modifiers |= Qt::ControlModifier;
    if (code & 512)
        modifiers |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(qtKey)));
}

} // namespace menus
