#pragma once
// Backup and restore of the database in use, without widgets.
//
// Backups are files in the backup folder (setting "backup_dir", by default
// "backup" in the user's data folder) under a plain name the user types.
// - Embedded database: the file is copied page by page through SQLite's
//   online backup, in one read transaction of the database (one state of
//   it, while other clients write on), and the check values of its rows are
//   written into it (RowSums.h). A restore takes the live file's write lock
//   first, then replaces every row of the live database with the rows of the
//   backup (attached read-only, trusting none of its definitions), in that
//   one write transaction: every other connection waits for it, then sees
//   the restored data.
// - PostgreSQL: pg_dump (custom format), run without a shell; the
//   maintenance account's password goes to it through the environment only.
//   A restore takes the database first (the registers' lock and every
//   table's, in one transaction of the client's own connection), builds the
//   system's objects from its own set-up script in a scratch schema and
//   streams only the rows of the archive into them, then puts them in place
//   of the old ones, all in that transaction (see PgArchive.h).
// Every other client learns at its next action that a restore replaced the
// data (db/RestoreNotice.h).
// Nothing of a backup is ever run as SQL. A backup that cannot be read or is
// not one of this system is refused before anything is touched.
// A new backup is written in a work folder of its own and renamed when
// complete, so a failed or cancelled backup never leaves a partial file
// under the name, and one killed midway leaves nothing the next start does
// not remove.
// Backup files (0600) and the backup folder (0700) are their owner's alone.
#include "platform/db/Sqlca.h"

#include <QString>
#include <functional>

namespace maintenance {

inline constexpr const char *BackupDirSetting = "backup_dir";
// The backup folder (created on demand).
QString backupFolder();

// The longest backup name: what the restore window's name field takes, so
// that every backup can be restored from it.
inline constexpr int BackupNameLimit = 16;

enum class NameCheck { Ok, Empty, NotPlain, TooLong };
// A backup name: not empty after trimming, at most BackupNameLimit
// characters, no separators, no "..", no control characters.
NameCheck checkBackupName(const QString &name);
// The text that tells the user why a name is refused.
QString nameRefusal(NameCheck check);

// The account the PostgreSQL tools connect with (typed in the window each
// time; never stored).
struct ServerAccount {
    QString user;
    QString password;
};

// Reports progress: `done` of `total` (total 0: unknown); returns false to
// cancel.
using Progress = std::function<bool(qint64 done, qint64 total)>;

struct MaintenanceResult {
    enum Status {
        Done,
        Failed,          // nothing changed; code and text tell why
        Cancelled,       // nothing changed
        ReconnectFailed, // the work is done but the connection did not come back
        Busy,            // other clients held the tables too long; nothing changed; text tells what to do
    } status = Failed;
    QString code; // error number ("-1" for the client's own checks)
    QString text; // why it failed; when done, what the user should know besides (the file written, a note)
};

// Writes a backup of the database `sqlca` is connected to into `name` in the
// backup folder (on the client's machine, whatever the engine); when done,
// the text names the file. `sqlca` stays connected and untouched.
MaintenanceResult backupDatabase(db::Sqlca &sqlca, const QString &name, const ServerAccount &account,
                                 const Progress &progress = {});

// Replaces the database `sqlca` is connected to with the backup `name` and
// reconnects `sqlca`. A missing, corrupt or foreign file changes nothing and
// leaves `sqlca` connected as before. A restore that waits for another
// client's lock longer than `lockWaitMs` is cancelled and rolled back (Busy).
MaintenanceResult restoreDatabase(db::Sqlca &sqlca, const QString &name, const ServerAccount &account,
                                  const Progress &progress = {}, int lockWaitMs = 5000);

// Removes what backups and restores that were killed midway left in the
// backup folder (their work folders, each locked by its process while it
// lives), and only that; run at the start of the client and before every
// backup and restore. (What a killed restore left on a PostgreSQL server is
// removed before the next restore there: see dropLeftoverSchemas.)
void removeLeftovers();

// The PostgreSQL client program `tool` ("pg_dump", "pg_restore"): the newest
// installed version first, then the search path; empty when none is found.
QString postgresTool(const QString &tool);

} // namespace maintenance
