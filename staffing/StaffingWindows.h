#pragma once
// Makes the staffing windows known to the window registry, so that the role
// menus open them by class name: "w_ksry_tj" and "w_ksry_sh".
namespace staffing {

void registerWindows();

} // namespace staffing
