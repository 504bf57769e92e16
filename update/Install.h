#pragma once
// Fetching and installing a release into the client's folder. Every file of a
// newer version than the client's is downloaded into a staging folder beside
// the client's files and checked against the signed manifest (its size before
// its bytes are fetched); only when all of them pass is the install recorded
// and each file put in place by one rename over the old one, which is kept
// (hard-linked) in the staging folder until the install is complete. Cut off
// at any moment, the client's folder holds every file whole, old or new, and
// the next start of the updater or the client completes the recorded install
// (or, when that fails, puts the old files back). A release that fails any
// check leaves the client's folder as it was; no staging folder stays behind.
#include "platform/db/Decimal.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace db {
class Sqlca;
}

namespace update {

struct InstallFailure {
    enum Kind {
        Database,     // a statement failed: the status is in sqlca
        NoBytes,      // "无法下载文件，更新失败！"
        CannotCreate, // "无法创建新文件，更新失败！"
        DiskFull,     // the disk is full: nothing changed
        AnotherInstall, // another process installs into the folder now: nothing changed
        NotVerified,  // the release does not match its signed manifest
    } kind;
    QString reason; // NotVerified: what did not match
};

struct InstallProgress {
    // A file starts: its name and its number of 32,765-byte chunks.
    std::function<void(const QString &name, qint64 chunks)> fileStarted;
    // Chunk number `chunk` of the current file is written.
    std::function<void(qint64 chunk)> chunkWritten;
    // The signed manifest of `version` has been verified.
    std::function<void(db::Decimal version)> manifestVerified;
    // Called before each change to the client's folder (tests cut the install
    // off there).
    std::function<void()> beforeStep;
};

// Installs every file whose version is above `own` into `folder`, checked
// against the manifest signed by `publicKey`; `newest` is the version the
// updater offered, `seen` the highest signed version this client has seen or
// installed (an older signed release is refused). nullopt on success.
std::optional<InstallFailure> installRelease(db::Sqlca &sqlca, db::Decimal own, db::Decimal newest,
                                             const QString &folder, const QByteArray &publicKey,
                                             const InstallProgress &progress = {}, db::Decimal seen = {});

// Puts the complete, checked files of the staging folder `staging` (inside
// `folder`) in place, as recorded; false when a file cannot be put in place
// (the files put in place so far are then put back).
bool commitStaged(const QString &folder, const QString &staging, const std::vector<QString> &names,
                  const InstallProgress &progress = {});

// Completes or rolls back an install that was cut off in `folder`, and
// removes staging folders left behind. Run at the start of the updater and of
// the client; does nothing while another process installs. A record whose
// staging folder is not a real folder inside `folder` (a link, say) is
// ignored, nothing moved: the sentence returned tells the user so (empty
// otherwise).
QString recoverInstall(const QString &folder);

// The message shown for a failure (database failures excepted).
QString failureText(const InstallFailure &failure);

} // namespace update
