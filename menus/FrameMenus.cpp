// 窗口 and 关于: the same in every role menu.
#include "menus/MenuParts.h"

namespace menus {

namespace {

// These items get no help text; aboutMenu fills it in for the help item afterwards.
MenuItem frameCommand(const char16_t *name, const char16_t *text, const char *picture, Command what)
{
    MenuItem item = command(name, text, u"", what);
    item.menuImage = QString::fromLatin1(picture);
    return item;
}

} // namespace

MenuItem windowMenu()
{
    MenuItem menu = submenu(u"m_窗口w", u"窗口(&W)", u"",
                            {frameCommand(u"m_水平排列", u"水平排列", "Tile!", Command::TileSideBySide),
                             frameCommand(u"m_垂直排列", u"垂直排列", "Horizontal!", Command::TileStacked),
                             frameCommand(u"m_层叠排列", u"层叠排列", "Cascade!", Command::Cascade),
                             separator(u"m_15"),
                             frameCommand(u"m_关闭全部", u"关闭全部", "Error!", Command::CloseAll)});
    // makeMenu reads this flag and attaches a SheetList to the submenu.
    menu.windowList = true;
    return menu;
}

MenuItem aboutMenu()
{
    MenuItem help = frameCommand(u"m_系统帮助", u"系统帮助\tF1", "help!", Command::Help);
    help.microhelp = QStringLiteral("如何使用本系统");
    // The label's text after the tab only shows the key; this code sets it. Neither 256 nor 512 is
    // added to 112, so F1 works without Ctrl or Alt.
    help.shortcut = 112;
    help.toolbarPicture = QStringLiteral("help!");
    help.toolbarText = QStringLiteral("系统帮助");
    help.toolbarSpace = true;
    MenuItem about = opens(u"m_关于本系统", u"关于本系统\tCtrl+A", u"软件版权信息", u"w_about");
    // 256 for Ctrl plus 65, the key code of A, gives 321.
    about.shortcut = 321;
    return submenu(u"m_关于", u"关于(&A)", u"", {help, about});
}

} // namespace menus
