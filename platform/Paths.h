#pragma once
#include <QByteArrayView>
#include <QString>

namespace platform {

// The user's data folder (created on demand, readable by its owner alone):
// the embedded database lives here.
QString dataDir();
// Makes a file readable and writable by its owner alone (0600), a folder
// usable by its owner alone (0700). False when the path is missing or its
// permissions cannot be changed.
bool restrictToOwner(const QString &path);
// The one door of every file that holds people's data (exports, prints saved
// as PDF, backups, photos put out for printing, logs): makes `path` its
// owner's alone before its first byte. A missing file is created empty with
// 0600 in a folder that exists, never wider even for an instant; an existing
// file is closed to others before anything is written into it. The file is
// then opened as usual (QFile, QSaveFile, QPdfWriter, a library), which keeps
// these permissions. False on failure: write nothing then.
bool makePrivateFile(const QString &path);
// makePrivateFile(), creating the file's folder first when it is missing.
bool ensurePrivateFile(const QString &path);
// Creates `path` as a new empty file of its owner alone, in a folder that
// exists; false when it exists already or cannot be made.
bool createPrivateFile(const QString &path);
// Writes `content` as the whole of the file `path` (replacing what it held)
// through makePrivateFile(), and flushes it; false when any of it could not
// be written.
bool writePrivateFile(const QString &path, QByteArrayView content);
// The folder of the running program: shipped files (manual, updater) are found here.
QString clientDir();
// True when `name` is a plain file name: not empty, no separators, not "." or "..".
bool isPlainFileName(const QString &name);

} // namespace platform
