#pragma once
// The user manual: HTML pages shipped in the "manual" folder beside the
// client program, opened at their contents page.
#include <QString>

class QWidget;

namespace menus {

// The contents page, in the client's own folder (never the working directory).
QString manualContentsPath();

// Asks the desktop to show the contents page. When the page is missing or no
// viewer shows it, a message box tells the user where the manual file is.
void openManual(QWidget *parent = nullptr);
// The same for the page at `path`; false when it could not be shown.
bool showManual(const QString &path, QWidget *parent = nullptr);

} // namespace menus
