#pragma once
// Runs what a chosen menu item stands for.
#include "menus/MenuTable.h"

class QMainWindow;
class QMdiArea;

namespace menus {

struct ItemCommand {
    Command command = Command::None;
    QString window;
    Guard guard = Guard::None;
};

// Runs the command on the frame and its sheet area. A guarded window opens
// only when its guard allows it; a refused or unknown window does nothing.
void runCommand(const ItemCommand &command, QMainWindow *frame, QMdiArea *area);

} // namespace menus
