#pragma once
// Makes the draw windows known to the window registry, so that the role menus
// open them by class name: "w_jky_gx".
namespace draw {

void registerWindows();

} // namespace draw
