#include "update/Install.h"

#include "platform/Paths.h"
#include "platform/db/Sqlca.h"
#include "update/Release.h"
#include "update/UpdateStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace update {

namespace {

using Failure = std::optional<InstallFailure>;

Failure notVerified(const QString &reason) { return InstallFailure{InstallFailure::NotVerified, reason}; }
Failure failed(InstallFailure::Kind kind) { return InstallFailure{kind, {}}; }

bool writeChunks(const QString &path, const QByteArray &content, int mode, const InstallProgress &progress)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const qint64 chunks = chunkCount(content.size());
    for (qint64 chunk = 1; chunk <= chunks; ++chunk) {
        const qint64 at = (chunk - 1) * ChunkSize;
        const qint64 length = std::min(ChunkSize, qint64(content.size()) - at);
        if (out.write(content.constData() + at, length) != length)
            return false;
        if (progress.chunkWritten)
            progress.chunkWritten(chunk);
    }
    return out.flush() && out.setPermissions(QFileDevice::Permissions(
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

// Moves the staged files into `folder`; on a failure the files moved so far
// are put back as they were.
bool moveIntoPlace(const QDir &staging, const QDir &folder, const std::vector<QString> &names)
{
    const QDir old(staging.filePath(QStringLiteral(".old")));
    if (!staging.mkdir(QStringLiteral(".old")))
        return false;
    struct Moved {
        QString name;
        bool hadOld;
    };
    std::vector<Moved> moved;
    for (const QString &name : names) {
        const QString target = folder.filePath(name);
        const bool hadOld = QFileInfo::exists(target) || QFileInfo(target).isSymLink();
        bool ok = !hadOld || moveOver(target, old.filePath(name));
        if (ok && !moveOver(staging.filePath(name), target)) {
            if (hadOld)
                moveOver(old.filePath(name), target);
            ok = false;
        }
        if (!ok) {
            for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
                const QString t = folder.filePath(it->name);
                if (it->hadOld)
                    moveOver(old.filePath(it->name), t);
                else
                    QFile::remove(t);
            }
            return false;
        }
        moved.push_back({name, hadOld});
    }
    return true;
}

} // namespace

std::optional<InstallFailure> installRelease(db::Sqlca &sqlca, db::Decimal own, db::Decimal newest,
                                             const QString &folder, const QByteArray &publicKey,
                                             const InstallProgress &progress)
{
    const QByteArray manifestText = fileContent(sqlca, manifestName());
    if (sqlca.sqlcode < 0)
        return failed(InstallFailure::Database);
    QString why;
    const auto manifest = verifyManifest(manifestText, publicKey, &why);
    if (!manifest)
        return notVerified(why);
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

    QTemporaryDir staging(QDir(folder).filePath(QStringLiteral(".ruvo-update-XXXXXX")));
    if (!staging.isValid())
        return failed(InstallFailure::CannotCreate);
    const QDir stage(staging.path());
    std::vector<QString> names;
    for (const StoredFile &row : rows) {
        if (!platform::isPlainFileName(row.filename) || row.filename.contains(QLatin1Char(':')))
            return failed(InstallFailure::CannotCreate);
        const ReleaseFile *signedFile = manifest->find(row.filename);
        if (!signedFile)
            return notVerified(QStringLiteral("文件“%1”不在签名清单中").arg(row.filename));
        if (signedFile->ver != row.ver)
            return notVerified(QStringLiteral("文件“%1”的版本与签名清单不符").arg(row.filename));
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
        if (!writeChunks(stage.filePath(row.filename), content, signedFile->mode, progress))
            return failed(InstallFailure::CannotCreate);
        names.push_back(row.filename);
    }
    if (!moveIntoPlace(stage, QDir(folder), names))
        return failed(InstallFailure::CannotCreate);
    return std::nullopt;
}

QString failureText(const InstallFailure &failure)
{
    switch (failure.kind) {
    case InstallFailure::NoBytes:
        return QStringLiteral("无法下载文件，更新失败！");
    case InstallFailure::CannotCreate:
        return QStringLiteral("无法创建新文件，更新失败！");
    case InstallFailure::NotVerified:
        return QStringLiteral("更新包未通过验证：%1。未作任何改动，更新失败！").arg(failure.reason);
    case InstallFailure::Database:
        break;
    }
    return {};
}

} // namespace update
