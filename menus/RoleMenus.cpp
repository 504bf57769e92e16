/*
 * Puts together the menu table of each role from shared menu builders and keeps one copy of each
 * for the life of the program. makeTable chooses the variants, roleMenuTable hands out the
 * finished tables, and roleForMenuName finds a role by comparing names with menuName.
 */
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
    // Finance differs from Authority only in the fee menu, where it has the administrator's
    // AfterTax variant.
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
    return core::roleMenuName(role);
}

std::optional<Role> roleForMenuName(const QString &name)
{
    // The comparison is exact, so a name in another case finds no role.
    for (Role role : allRoles)
        if (menuName(role) == name)
            return role;
    return std::nullopt;
}

const MenuTable &roleMenuTable(Role role)
{
    // The first call builds all four tables, whichever role is asked for. Callers get references
    // to these statics, which stay valid.
    static const MenuTable administrator = makeTable(Role::Administrator);
    static const MenuTable authority = makeTable(Role::Authority);
    static const MenuTable finance = makeTable(Role::Finance);
    static const MenuTable unit = makeTable(Role::Unit);
    switch (role) {
    case Role::Administrator:
        return administrator;
    case Role::Finance:
        return finance;
    case Role::Unit:
        return unit;
    // Authority leaves the switch and shares the last return, which also serves a value outside
    // the enumerators.
    case Role::Authority:
        break;
    }
    return authority;
}

} // namespace menus
