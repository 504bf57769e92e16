/*
 * Dispatches a chosen menu or toolbar item to the window registry, the printer dialog, the frame,
 * the sheet arrangement or the manual.
 */
#include "menus/ItemCommands.h"

#include "core/AppState.h"
#include "core/registry/WindowRegistry.h"
#include "menus/Guards.h"
#include "menus/Help.h"
#include "menus/SheetArrangement.h"
#include "platform/AppPrinter.h"

#include <QMainWindow>
#include <QMdiArea>

namespace menus {

void runCommand(const ItemCommand &command, QMainWindow *frame, QMdiArea *area)
{
    switch (command.command) {
    case Command::None:
        return;
    // The guard is tested against the operator state at the moment of choice, not when the menu is
    // built.
    case Command::OpenWindow:
        if (guardAllows(command.guard, core::app()))
            core::WindowRegistry::instance().open(command.window);
        return;
    case Command::PrinterSetup:
        platform::printerSetup(frame);
        return;
    // The frame can be null here, since FrameMenu holds it in a QPointer that clears when the
    // window is destroyed.
    case Command::CloseFrame:
        if (frame)
            frame->close();
        return;
    case Command::TileSideBySide:
        tileSideBySide(area);
        return;
    case Command::TileStacked:
        tileStacked(area);
        return;
    case Command::Cascade:
        cascade(area);
        return;
    case Command::CloseAll:
        closeAllSheets(area);
        return;
    case Command::Help:
        openManual();
        return;
    }
}

} // namespace menus
