#pragma once
// Makes the draw windows known to the window registry, so that the role menus
// open them by class name: "w_jky_gx", "w_jky_cq", "w_jky_ckcq" and the
// display "w_jky_cq_xs".
namespace draw {

void registerWindows();

} // namespace draw
