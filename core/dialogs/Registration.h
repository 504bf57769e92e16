#pragma once
// Makes the windows of the start-up subsystem that the menus open by name
// known to the window registry: the change-password window "w_xgmm".
namespace core::dialogs {

void registerWindows();

} // namespace core::dialogs
