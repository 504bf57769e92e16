#pragma once
#include <QString>

namespace core {

// The system title shown on windows and message boxes.
QString systemTitle();
// The running program's version, as stored in t_file.ver and the settings value bz.
QString programVersion();

} // namespace core
