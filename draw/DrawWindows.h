#pragma once
// Makes the draw windows known to the window registry, so that the role menus
// open them by class name: "w_jky_gx", "w_jky_cq".
namespace draw {

void registerWindows();

} // namespace draw
