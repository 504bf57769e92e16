#include "update/Install.h"

#include "platform/Paths.h"
#include "platform/db/Sqlca.h"
#include "update/Release.h"
#include "update/UpdateStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace update {

namespace {

using Failure = std::optional<InstallFailure>;

Failure notVerified(const QString &reason) { return InstallFailure{InstallFailure::NotVerified, reason}; }
Failure failed(InstallFailure::Kind kind) { return InstallFailure{kind, {}}; }

// A file or folder that could not be written: a full disk said as such.
Failure writeFailure(bool full = errno == ENOSPC || errno == EDQUOT)
{
    return failed(full ? InstallFailure::DiskFull : InstallFailure::CannotCreate);
}

// The install lock not taken: held by another install, or not writable.
Failure lockFailure(const QLockFile &lock)
{
    return failed(lock.error() == QLockFile::LockFailedError ? InstallFailure::AnotherInstall : InstallFailure::CannotCreate);
}

// Removes a staging folder without following any link: a link of the name
// is removed itself; inside a folder only what an install writes there (its
// files, and the folder of kept old files with theirs) goes, each link as a
// link. Anything else stays, and the folder with it.
void removeStaging(const QString &path)
{
    const QFileInfo top(path);
    if (top.isSymLink() || !top.isDir()) {
        if (top.isSymLink() || top.isFile())
            QFile::remove(path);
        return;
    }
    const auto removeFiles = [](const QDir &dir) {
        for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (entry.isSymLink() || !entry.isDir())
                QFile::remove(entry.filePath());
        }
    };
    const QDir stage(path);
    const QFileInfo old(stage.filePath(keptOldName()));
    if (old.isDir() && !old.isSymLink()) {
        removeFiles(QDir(old.filePath()));
        stage.rmdir(keptOldName());
    }
    removeFiles(stage);
    QDir(top.absolutePath()).rmdir(top.fileName());
}

bool writeChunks(const QString &path, const QByteArray &content, int mode, const InstallProgress &progress, bool *full)
{
    QFile out(path);
    const auto failedWrite = [&] {
        *full = errno == ENOSPC || errno == EDQUOT || out.error() == QFileDevice::ResourceError;
        return false;
    };
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failedWrite();
    const qint64 chunks = chunkCount(content.size());
    for (qint64 chunk = 1; chunk <= chunks; ++chunk) {
        const qint64 at = (chunk - 1) * ChunkSize;
        const qint64 length = std::min(ChunkSize, qint64(content.size()) - at);
        if (out.write(content.constData() + at, length) != length)
            return failedWrite();
        if (progress.chunkWritten)
            progress.chunkWritten(chunk);
    }
    if (!out.flush())
        return failedWrite();
    return out.setPermissions(QFileDevice::Permissions(
                              ((mode & 0400) ? QFileDevice::ReadOwner : 0) | ((mode & 0200) ? QFileDevice::WriteOwner : 0) |
                              ((mode & 0100) ? QFileDevice::ExeOwner : 0) | ((mode & 040) ? QFileDevice::ReadGroup : 0) |
                              ((mode & 020) ? QFileDevice::WriteGroup : 0) | ((mode & 010) ? QFileDevice::ExeGroup : 0) |
                              ((mode & 04) ? QFileDevice::ReadOther : 0) | ((mode & 02) ? QFileDevice::WriteOther : 0) |
                              ((mode & 01) ? QFileDevice::ExeOther : 0)));
}

bool moveOver(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

void step(const InstallProgress &progress)
{
    if (progress.beforeStep)
        progress.beforeStep();
}

// The record of an install: its staging folder and each file, with whether
// an old file of the name was there (and so is kept in .old).
struct InstallRecord {
    QString staging;
    std::vector<std::pair<QString, bool>> files;
};

QByteArray recordText(const InstallRecord &r)
{
    QByteArray text = "ruvo-install 1\nstaging " + r.staging.toUtf8() + '\n';
    for (const auto &[name, hadOld] : r.files)
        text += "file " + QByteArray(hadOld ? "1 " : "0 ") + name.toUtf8() + '\n';
    return text;
}

std::optional<InstallRecord> readRecord(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = f.read(1 << 20).split('\n');
    if (lines.size() < 2 || lines[0] != "ruvo-install 1" || !lines[1].startsWith("staging "))
        return std::nullopt;
    InstallRecord r;
    r.staging = QString::fromUtf8(lines[1].mid(8));
    if (!r.staging.startsWith(stagingPrefix()) || !platform::isPlainFileName(r.staging))
        return std::nullopt;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const QString name = QString::fromUtf8(lines[i].mid(7));
        if (!lines[i].startsWith("file ") || lines[i].size() < 8 || !platform::isPlainFileName(name) || reservedName(name))
            return std::nullopt;
        r.files.emplace_back(name, lines[i][5] == '1');
    }
    return r;
}

bool writeRecord(const QString &path, const InstallRecord &r)
{
    QSaveFile f(path);
    const QByteArray text = recordText(r);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size() && f.commit();
}

// A folder an install writes into: a real folder (no link) directly inside
// `parent`.
bool isRealFolderIn(const QString &path, const QString &parent)
{
    const QFileInfo info(path);
    return !info.isSymLink() && info.isDir() && !info.canonicalFilePath().isEmpty()
        && QFileInfo(info.canonicalFilePath()).absolutePath() == QFileInfo(parent).canonicalFilePath();
}

// A file an install put there: a plain file, no link.
bool isPlainFile(const QString &path)
{
    const QFileInfo info(path);
    return !info.isSymLink() && info.isFile();
}

// Puts back the old files of a recorded install for every file already in
// place (those still staged were never moved); a kept file that is not a
// plain file in a real folder of kept files is left where it is.
void rollBack(const QDir &folder, const InstallRecord &r)
{
    const QDir stage(folder.filePath(r.staging));
    const QDir old(stage.filePath(keptOldName()));
    const bool oldReal = isRealFolderIn(old.path(), stage.path());
    for (const auto &[name, hadOld] : r.files) {
        if (QFileInfo::exists(stage.filePath(name)) || QFileInfo(stage.filePath(name)).isSymLink())
            continue;
        if (hadOld) {
            if (oldReal && isPlainFile(old.filePath(name)))
                moveOver(old.filePath(name), folder.filePath(name));
        } else {
            QFile::remove(folder.filePath(name));
        }
    }
}

// Moves every recorded file still staged into place; false at the first
// that cannot be moved (or is not a plain file).
bool rollForward(const QDir &folder, const InstallRecord &r, const InstallProgress &progress)
{
    const QDir stage(folder.filePath(r.staging));
    for (const auto &[name, hadOld] : r.files) {
        const QString staged = stage.filePath(name);
        if (!QFileInfo::exists(staged) && !QFileInfo(staged).isSymLink())
            continue; // already in place
        if (!isPlainFile(staged))
            return false;
        step(progress);
        if (!moveOver(staged, folder.filePath(name)))
            return false;
    }
    return true;
}

void finish(const QDir &folder, const QString &staging, const InstallProgress &progress)
{
    step(progress);
    QFile::remove(folder.filePath(installRecordName()));
    step(progress);
    removeStaging(folder.filePath(staging));
}

} // namespace

bool commitStaged(const QString &folderPath, const QString &staging, const std::vector<QString> &names,
                  const InstallProgress &progress)
{
    const QDir folder(folderPath);
    const QDir stage(folder.filePath(staging));
    InstallRecord record{staging, {}};
    // Keep each old file (a second name for it, so that it never leaves its
    // place) before anything is replaced.
    if (!stage.exists(keptOldName()) && !stage.mkdir(keptOldName()))
        return false;
    const QDir old(stage.filePath(keptOldName()));
    for (const QString &name : names) {
        const QString target = folder.filePath(name);
        const bool hadOld = QFileInfo::exists(target) || QFileInfo(target).isSymLink();
        if (hadOld) {
            step(progress);
            QFile::remove(old.filePath(name));
            if (::link(QFile::encodeName(target).constData(), QFile::encodeName(old.filePath(name)).constData()) != 0
                && !QFile::copy(target, old.filePath(name)))
                return false;
        }
        record.files.emplace_back(name, hadOld);
    }
    step(progress);
    if (!writeRecord(folder.filePath(installRecordName()), record))
        return false;
    if (!rollForward(folder, record, progress)) {
        rollBack(folder, record);
        finish(folder, staging, {});
        return false;
    }
    finish(folder, staging, progress);
    return true;
}

QString recoverInstall(const QString &folderPath)
{
    const QDir folder(folderPath);
    QLockFile lock(folder.filePath(installLockName()));
    lock.setStaleLockTime(0); // stale only once its process has gone
    if (!lock.tryLock(0))
        return {}; // another process installs now
    QString told;
    const QString recordPath = folder.filePath(installRecordName());
    if (QFileInfo::exists(recordPath)) {
        if (const auto record = readRecord(recordPath)) {
            // The record names its staging folder; one that is not a real
            // folder inside the client's (a link to another, say) was never
            // an install's: nothing is moved out of it or into it.
            if (!isRealFolderIn(folder.filePath(record->staging), folderPath)) {
                told = QStringLiteral("上次更新留下的安装记录 %1 所指的暂存文件夹“%2”不是本程序文件夹中的文件夹(可能是一个链接)，"
                                      "已忽略这次安装，没有移动其中的任何文件。请重新运行更新程序安装新版本。")
                           .arg(QDir::toNativeSeparators(recordPath), record->staging);
                qWarning("%s", qPrintable(told));
            } else if (!rollForward(folder, *record, {})) {
                rollBack(folder, *record);
            }
        }
        QFile::remove(recordPath);
    }
    // Staging folders of installs that never got as far as their record.
    for (const QString &left : folder.entryList({stagingPrefix() + u'*'}, QDir::AllEntries | QDir::Hidden | QDir::System
                                                                               | QDir::NoDotAndDotDot))
        removeStaging(folder.filePath(left));
    return told;
}

std::optional<InstallFailure> installRelease(db::Sqlca &sqlca, db::Decimal own, db::Decimal newest,
                                             const QString &folder, const QByteArray &publicKey,
                                             const InstallProgress &progress, db::Decimal seen)
{
    // One install at a time in the folder, and none cut off before it.
    QLockFile lock(QDir(folder).filePath(installLockName()));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(10000))
        return lockFailure(lock);
    lock.unlock();
    recoverInstall(folder);
    if (!lock.tryLock(10000))
        return lockFailure(lock);

    const qint64 manifestLength = storedLength(sqlca, manifestName());
    if (sqlca.sqlcode < 0)
        return failed(InstallFailure::Database);
    if (manifestLength > ManifestLimit)
        return notVerified(QStringLiteral("签名清单“%1”过大").arg(manifestName()));
    const QByteArray manifestText = fileContent(sqlca, manifestName());
    if (sqlca.sqlcode < 0)
        return failed(InstallFailure::Database);
    QString why;
    const auto manifest = verifyManifest(manifestText, publicKey, &why);
    if (!manifest)
        return notVerified(why);
    if (progress.manifestVerified)
        progress.manifestVerified(manifest->version);
    if (manifest->version < seen)
        return notVerified(QStringLiteral("更新包的版本%1低于本机已经见过的版本%2，可能是旧版本被重新放回了更新包中，不能安装")
                               .arg(versionText(manifest->version), versionText(seen)));
    if (manifest->version != newest)
        return notVerified(QStringLiteral("签名清单的版本%1与最新版本%2不符")
                               .arg(versionText(manifest->version), versionText(newest)));

    const std::vector<StoredFile> rows = filesAbove(sqlca, own);
    if (sqlca.sqlcode < 0)
        return failed(InstallFailure::Database);
    // Every signed file above the client's version must be there, and nothing else.
    for (const ReleaseFile &f : manifest->files)
        if (f.ver > own && std::none_of(rows.begin(), rows.end(), [&](const auto &r) { return r.filename == f.name; }))
            return notVerified(QStringLiteral("签名清单中的文件“%1”不在更新包中").arg(f.name));

    QTemporaryDir staging(QDir(folder).filePath(stagingPrefix() + QStringLiteral("XXXXXX")));
    if (!staging.isValid())
        return writeFailure();
    const QDir stage(staging.path());
    std::vector<QString> names;
    for (const StoredFile &row : rows) {
        if (!acceptableName(row.filename))
            return failed(InstallFailure::CannotCreate);
        const ReleaseFile *signedFile = manifest->find(row.filename);
        if (!signedFile)
            return notVerified(QStringLiteral("文件“%1”不在签名清单中").arg(row.filename));
        if (signedFile->ver != row.ver)
            return notVerified(QStringLiteral("文件“%1”的版本与签名清单不符").arg(row.filename));
        // The stored size first: a row larger than signed is never fetched.
        const qint64 length = storedLength(sqlca, row.filename);
        if (sqlca.sqlcode < 0)
            return failed(InstallFailure::Database);
        if (length == 0)
            return failed(InstallFailure::NoBytes);
        if (length != signedFile->size)
            return notVerified(QStringLiteral("文件“%1”的大小(%2字节)与签名清单(%3字节)不符")
                                   .arg(row.filename).arg(length).arg(signedFile->size));
        const QByteArray content = fileContent(sqlca, row.filename);
        if (sqlca.sqlcode < 0)
            return failed(InstallFailure::Database);
        if (content.isEmpty())
            return failed(InstallFailure::NoBytes);
        if (content.size() != signedFile->size ||
            QCryptographicHash::hash(content, QCryptographicHash::Sha256) != signedFile->sha256)
            return notVerified(QStringLiteral("文件“%1”的内容与签名清单不符").arg(row.filename));
        if (progress.fileStarted)
            progress.fileStarted(row.filename, chunkCount(content.size()));
        bool full = false;
        if (!writeChunks(stage.filePath(row.filename), content, signedFile->mode, progress, &full))
            return writeFailure(full);
        names.push_back(row.filename);
    }
    staging.setAutoRemove(false); // the install's record owns it from here
    if (!commitStaged(folder, QFileInfo(staging.path()).fileName(), names, progress)) {
        removeStaging(staging.path());
        return writeFailure();
    }
    return std::nullopt;
}

QString failureText(const InstallFailure &failure)
{
    switch (failure.kind) {
    case InstallFailure::NoBytes:
        return QStringLiteral("无法下载文件，更新失败！");
    case InstallFailure::CannotCreate:
        return QStringLiteral("无法创建新文件，更新失败！");
    case InstallFailure::DiskFull:
        return QStringLiteral("磁盘空间不足，无法创建新文件，更新失败！请清理本机磁盘后再更新。");
    case InstallFailure::AnotherInstall:
        return QStringLiteral("另一个更新程序正在安装新版本，请等它完成后再试，本次更新未作任何改动！");
    case InstallFailure::NotVerified:
        return QStringLiteral("更新包未通过验证：%1。未作任何改动，更新失败！").arg(failure.reason);
    case InstallFailure::Database:
        break;
    }
    return {};
}

} // namespace update
