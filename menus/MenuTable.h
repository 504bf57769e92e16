#pragma once
// The role menus as data: every menu bar is a tree of items, each with its
// label (access key and shortcut label included), help text, shortcut,
// pictures, toolbar button and the command it runs. The builder turns a
// table into the frame's menu bar and toolbar.
#include <QString>
#include <vector>

namespace menus {

// What choosing an item does.
enum class Command {
    None,           // a parent or a separator
    OpenWindow,     // opens `window` through the window registry
    PrinterSetup,   // the printer set-up dialog of the application printer
    CloseFrame,     // closes the frame, which ends the client
    TileSideBySide, // the frame's sheets side by side, left to right
    TileStacked,    // the frame's sheets one above the other
    Cascade,        // the frame's sheets cascaded
    CloseAll,       // closes every sheet that lets itself be closed
    Help,           // opens the manual shipped with the client
};

// Condition tested on every choice before the window opens; a refused
// choice does nothing and says nothing.
enum class Guard {
    None,
    AfterTax,      // the after-tax fee windows
    CancelArchive, // cancelling an exam's archive
};

struct MenuItem {
    QString name;           // the item's class name, m_…
    QString text;           // label; "&" marks the access key, a tab the shortcut label; "-" a separator
    QString microhelp;      // help line shown in the status bar while highlighted
    int shortcut = 0;       // stored key code: virtual-key code + 256 Ctrl + 512 Alt; 0 none
    QString menuImage;      // picture beside the label
    QString toolbarPicture; // set: the item has a toolbar button
    QString toolbarText;
    int toolbarOrder = 0;      // 0: menu order; others after, by value
    bool toolbarSpace = false; // a gap before the button
    QString tag;               // free text kept with the item
    Command command = Command::None;
    QString window; // class name of the window that OpenWindow opens
    Guard guard = Guard::None;
    bool windowList = false; // the open sheets are listed at the end of this submenu
    std::vector<MenuItem> children;

    bool isSeparator() const { return text == QLatin1String("-"); }
    bool isParent() const { return !children.empty(); }
};

struct MenuTable {
    QString name; // m_ruvo, m_ruvo_kq, m_ruvo_cw, m_ruvo_kd
    std::vector<MenuItem> entries;
};

} // namespace menus
