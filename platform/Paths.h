#pragma once
#include <QString>

namespace platform {

// The user's data folder (created on demand, readable by its owner alone):
// the embedded database lives here.
QString dataDir();
// Makes a file readable and writable by its owner alone (0600), a folder
// usable by its owner alone (0700). False when the path is missing or its
// permissions cannot be changed.
bool restrictToOwner(const QString &path);
// Creates `path` as an empty file of its owner alone (its folder too) unless
// it exists; an existing file is restricted to its owner. False on failure.
bool ensurePrivateFile(const QString &path);
// Creates `path` as a new empty file of its owner alone, in a folder that
// exists; false when it exists already or cannot be made.
bool createPrivateFile(const QString &path);
// The folder of the running program: shipped files (manual, updater) are found here.
QString clientDir();
// True when `name` is a plain file name: not empty, no separators, not "." or "..".
bool isPlainFileName(const QString &name);

} // namespace platform
