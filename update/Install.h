#pragma once
// Fetching and installing a release into the client's folder. Every file of a
// newer version than the client's is downloaded into a staging folder beside
// the client's files and checked against the signed manifest; only when all of
// them pass are they moved into place (each replacing the old file, which is
// put back if a later move fails). A release that fails any check leaves the
// client's folder as it was.
#include "platform/db/Decimal.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace db {
class Sqlca;
}

namespace update {

struct InstallFailure {
    enum Kind {
        Database,     // a statement failed: the status is in sqlca
        NoBytes,      // "无法下载文件，更新失败！"
        CannotCreate, // "无法创建新文件，更新失败！"
        NotVerified,  // the release does not match its signed manifest
    } kind;
    QString reason; // NotVerified: what did not match
};

struct InstallProgress {
    // A file starts: its name and its number of 32,765-byte chunks.
    std::function<void(const QString &name, qint64 chunks)> fileStarted;
    // Chunk number `chunk` of the current file is written.
    std::function<void(qint64 chunk)> chunkWritten;
};

// Installs every file whose version is above `own` into `folder`, checked
// against the manifest signed by `publicKey`; `newest` is the version the
// updater offered. nullopt on success.
std::optional<InstallFailure> installRelease(db::Sqlca &sqlca, db::Decimal own, db::Decimal newest,
                                             const QString &folder, const QByteArray &publicKey,
                                             const InstallProgress &progress = {});

// The message shown for a failure (database failures excepted).
QString failureText(const InstallFailure &failure);

} // namespace update
