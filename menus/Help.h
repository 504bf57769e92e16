#pragma once
// The user manual: HTML pages shipped in the "manual" folder beside the
// client program, opened at their contents page.
#include <QString>

namespace menus {

// The contents page, in the client's own folder (never the working directory).
QString manualContentsPath();

// Asks the desktop to show the contents page. What the viewer reports when the
// page cannot be shown is all the user sees; the result is logged only.
void openManual();

} // namespace menus
