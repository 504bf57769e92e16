#pragma once
// Adds the windows of the whereabouts lists and site rosters to the window
// registry; the client calls it once at start-up.
namespace reports {

void registerWindows();

} // namespace reports
