#pragma once
// The submenus the role menus are made of. Most of them are shared by
// several role menus; where a role's copy differs (fewer or more items), the
// variant says which copy.
#include "menus/MenuTable.h"

namespace menus {

enum class SystemVariant {
    Administrator, // with the database management submenu
    Authority,     // authority staff, with or without the finance right
    Unit,          // work units and exam sites
};
enum class FeeVariant {
    AfterTax,  // with the two after-tax items
    Authority, // without them
    Unit,      // the site's own items only
};
enum class ArchiveVariant {
    Administrator, // with cancelling an archive
    Authority,
    Unit, // the views only
};

MenuItem systemMenu(SystemVariant variant);
MenuItem baseRecordsMenu();
MenuItem examMenu();     // with the recruitment, allocation and exam-conduct submenus
MenuItem unitExamMenu(); // the flat exam menu of units and sites
MenuItem feeMenu(FeeVariant variant);
MenuItem archiveMenu(ArchiveVariant variant);
MenuItem windowMenu();
MenuItem aboutMenu();

// A separator line with its class name.
MenuItem separator(const char16_t *name);
// An item that opens the window `window`.
MenuItem opens(const char16_t *name, const char16_t *text, const char16_t *microhelp, const char16_t *window);
// An item that runs a command of the frame.
MenuItem command(const char16_t *name, const char16_t *text, const char16_t *microhelp, Command command);
// A submenu.
MenuItem submenu(const char16_t *name, const char16_t *text, const char16_t *microhelp, std::vector<MenuItem> children);

} // namespace menus
