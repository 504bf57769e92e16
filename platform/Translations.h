#pragma once
// The Chinese texts of Qt's own dialogs and buttons (file dialogs, message
// box buttons, context menus), for every program of the system.
class QCoreApplication;

namespace platform {

// Installs Qt's Chinese translation into `app`; false when it is not
// installed on this machine (Qt's English texts stay).
bool installChineseTranslations(QCoreApplication &app);

} // namespace platform
