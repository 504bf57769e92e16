#pragma once

namespace maintenance {

// Adds the maintenance windows to the window registry: the clearing, backup
// and restore windows as modal dialogs of the frame, the password reset as a
// sheet.
void registerWindows();

} // namespace maintenance
