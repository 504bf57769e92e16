#pragma once
#include <QString>

namespace platform {

// The user's data folder (created on demand): the embedded database lives here.
QString dataDir();
// The folder of the running program: shipped files (manual, updater) are found here.
QString clientDir();
// True when `name` is a plain file name: not empty, no separators, not "." or "..".
bool isPlainFileName(const QString &name);

} // namespace platform
