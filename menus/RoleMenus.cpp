#include "menus/RoleMenus.h"

#include "menus/MenuParts.h"

namespace menus {

namespace {

MenuTable makeTable(Role role)
{
    switch (role) {
    case Role::Administrator:
        return {menuName(role),
                {systemMenu(SystemVariant::Administrator), baseRecordsMenu(), examMenu(),
                 feeMenu(FeeVariant::AfterTax), archiveMenu(ArchiveVariant::Administrator), windowMenu(), aboutMenu()}};
    case Role::Authority:
        return {menuName(role),
                {systemMenu(SystemVariant::Authority), baseRecordsMenu(), examMenu(), feeMenu(FeeVariant::Authority),
                 archiveMenu(ArchiveVariant::Authority), windowMenu(), aboutMenu()}};
    case Role::Finance:
        return {menuName(role),
                {systemMenu(SystemVariant::Authority), baseRecordsMenu(), examMenu(), feeMenu(FeeVariant::AfterTax),
                 archiveMenu(ArchiveVariant::Authority), windowMenu(), aboutMenu()}};
    case Role::Unit:
        return {menuName(role),
                {systemMenu(SystemVariant::Unit), baseRecordsMenu(), unitExamMenu(), feeMenu(FeeVariant::Unit),
                 archiveMenu(ArchiveVariant::Unit), windowMenu(), aboutMenu()}};
    }
    return {};
}

} // namespace

QString menuName(Role role)
{
    switch (role) {
    case Role::Administrator:
        return QStringLiteral("m_ruvo");
    case Role::Authority:
        return QStringLiteral("m_ruvo_kq");
    case Role::Finance:
        return QStringLiteral("m_ruvo_cw");
    case Role::Unit:
        return QStringLiteral("m_ruvo_kd");
    }
    return {};
}

std::optional<Role> roleForMenuName(const QString &name)
{
    for (Role role : {Role::Administrator, Role::Authority, Role::Finance, Role::Unit})
        if (menuName(role) == name)
            return role;
    return std::nullopt;
}

const MenuTable &roleMenuTable(Role role)
{
    static const MenuTable tables[] = {makeTable(Role::Administrator), makeTable(Role::Authority),
                                       makeTable(Role::Finance), makeTable(Role::Unit)};
    return tables[static_cast<int>(role)];
}

} // namespace menus
