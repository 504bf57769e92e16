#include "menus/Pictures.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QStyle>

namespace menus {

namespace {

struct Stock {
    const char *theme;
    QStyle::StandardPixmap fallback;
};

// Stock picture names, lower-cased, with the theme icon and style icon that stand for them.
const QHash<QString, Stock> &stockPictures()
{
    static const QHash<QString, Stock> pictures{
        {QStringLiteral("clear!"), {"edit-clear", QStyle::SP_DialogResetButton}},
        {QStringLiteral("copy!"), {"document-save-as", QStyle::SP_DialogSaveButton}},
        {QStringLiteral("update5!"), {"view-refresh", QStyle::SP_BrowserReload}},
        {QStringLiteral("custom016!"), {"dialog-password", QStyle::SP_DialogApplyButton}},
        {QStringLiteral("winlogo!"), {"system-users", QStyle::SP_ComputerIcon}},
        {QStringLiteral("print!"), {"document-print", QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("exit!"), {"application-exit", QStyle::SP_DialogCloseButton}},
        {QStringLiteral("computesum!"), {"accessories-calculator", QStyle::SP_FileDialogListView}},
        {QStringLiteral("custom076!"), {"dialog-warning", QStyle::SP_MessageBoxWarning}},
        {QStringLiteral("arrangeicons!"), {"x-office-calendar", QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("arrangetables!"), {"x-office-spreadsheet", QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("inkpicture!"), {"document-edit", QStyle::SP_FileDialogInfoView}},
        {QStringLiteral("custom038!"), {"mail-mark-task", QStyle::SP_DialogYesButton}},
        {QStringLiteral("custom059!"), {"media-playlist-shuffle", QStyle::SP_BrowserReload}},
        {QStringLiteral("custom023!"), {"mail-send", QStyle::SP_ArrowUp}},
        {QStringLiteral("userobject!"), {"media-playback-start", QStyle::SP_MediaPlay}},
        {QStringLiteral("inkedit!"), {"accessories-text-editor", QStyle::SP_FileDialogNewFolder}},
        {QStringLiteral("tile!"), {"view-split-left-right", QStyle::SP_TitleBarNormalButton}},
        {QStringLiteral("horizontal!"), {"view-split-top-bottom", QStyle::SP_TitleBarShadeButton}},
        {QStringLiteral("cascade!"), {"window-duplicate", QStyle::SP_TitleBarMaxButton}},
        {QStringLiteral("error!"), {"window-close", QStyle::SP_MessageBoxCritical}},
        {QStringLiteral("help!"), {"help-contents", QStyle::SP_DialogHelpButton}},
    };
    return pictures;
}

QIcon styleIcon(QStyle::StandardPixmap pixmap)
{
    return QApplication::style()->standardIcon(pixmap);
}

} // namespace

QIcon pictureIcon(const QString &name)
{
    if (name.isEmpty())
        return {};
    if (name.endsWith(QLatin1Char('!'))) {
        const auto found = stockPictures().constFind(name.toLower());
        if (found == stockPictures().constEnd())
            return {};
        return QIcon::fromTheme(QString::fromLatin1(found->theme), styleIcon(found->fallback));
    }
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    path.prepend(QStringLiteral(":/"));
    if (QFile::exists(path))
        return QIcon(path);
    return styleIcon(QStyle::SP_FileIcon);
}

QKeySequence shortcutFromCode(int code)
{
    if (code <= 0)
        return {};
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
