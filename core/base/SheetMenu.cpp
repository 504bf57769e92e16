/*
 * Picks the menu a window carries from its title and the user's role, and keeps the choice on the
 * window as a name that menuOf() turns back into the enum. sheetMenuOf() and roleOf() are inverses
 * over the four role menus, so a change to one needs the same change in the other.
 */
#include "core/base/SheetMenu.h"

#include <QVariant>
#include <QWidget>

namespace core {

SheetMenu sheetMenuOf(RoleMenu role)
{
    switch (role) {
    case RoleMenu::Unit: return SheetMenu::m_ruvo_kd;
    case RoleMenu::Administrator: return SheetMenu::m_ruvo;
    case RoleMenu::Finance: return SheetMenu::m_ruvo_cw;
    case RoleMenu::Authority: break;
    }
    return SheetMenu::m_ruvo_kq;
}

SheetMenu sheetMenuFor(const QString &title, const AppState &state)
{
    // Titles are tested before the role: an administrator's window titled "清除数据库" gets m_null, not
    // m_ruvo.
    if (title == QStringLiteral("监考员抽签结果") || title == QStringLiteral("设置各项税费代扣标准") ||
        title == QStringLiteral("清除数据库"))
        return SheetMenu::m_null;
    return sheetMenuOf(roleMenu(state));
}

QString sheetMenuName(SheetMenu menu)
{
    // Role menus take their names from roleMenuName(), so the property and the role share one
    // spelling.
    if (const auto role = roleOf(menu))
        return roleMenuName(*role);
    return QStringLiteral("m_null");
}

std::optional<RoleMenu> roleOf(SheetMenu menu)
{
    switch (menu) {
    case SheetMenu::m_null: return std::nullopt;
    case SheetMenu::m_ruvo: return RoleMenu::Administrator;
    case SheetMenu::m_ruvo_kq: return RoleMenu::Authority;
    case SheetMenu::m_ruvo_cw: return RoleMenu::Finance;
    case SheetMenu::m_ruvo_kd: return RoleMenu::Unit;
    }
    return std::nullopt;
}

void changeMenu(QWidget *window, SheetMenu menu)
{
    if (window)
        window->setProperty(kMenuProperty, sheetMenuName(menu));
}

std::optional<SheetMenu> menuOf(const QWidget *window)
{
    if (!window)
        return std::nullopt;
    const QString name = window->property(kMenuProperty).toString();
    // The name is looked up by trying each menu, so a new SheetMenu value must join this list or
    // windows carrying it read as having none. An unset property gives an empty name and ends at
    // nullopt.
    for (SheetMenu m : {SheetMenu::m_null, SheetMenu::m_ruvo, SheetMenu::m_ruvo_kq, SheetMenu::m_ruvo_cw,
                        SheetMenu::m_ruvo_kd})
        if (sheetMenuName(m) == name)
            return m;
    return std::nullopt;
}

} // namespace core
