#pragma once
// Signed releases. Every change to the update store re-signs a manifest that
// lists each stored program file with its version, size, SHA-256 and mode;
// the manifest travels as one more row of t_file. The updater installs
// nothing that the manifest does not vouch for.
//
// Manifest text (UTF-8, LF):
//   ruvo-release 1
//   version 3.250
//   file <ver> <size> <sha256 hex> <mode octal> <name>
//   ...
//   signature <Ed25519 signature of every byte above this line, hex>
#include "platform/db/Decimal.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace update {

// The row of t_file that holds the signed manifest.
inline QString manifestName() { return QStringLiteral("ruvo.manifest"); }
// The operator's public key, exported by ruvo_sj and kept in the client's folder.
inline QString publicKeyFileName() { return QStringLiteral("ruvo-release.pub"); }
// The install's own files in the client's folder: its staging folders (and
// the old files kept in them), its record and its lock.
inline QString stagingPrefix() { return QStringLiteral(".ruvo-update-"); }
inline QString keptOldName() { return QStringLiteral(".old"); }
inline QString installRecordName() { return QStringLiteral(".ruvo-install"); }
inline QString installLockName() { return QStringLiteral(".ruvo-install.lock"); }
// A name a release may not carry: one the install itself uses, or the
// manifest's.
bool reservedName(const QString &name);
// The folders the client's program folder holds (its manual, its pictures):
// a file of one of their names could never be put in place.
inline QStringList clientFolderNames() { return {QStringLiteral("manual"), QStringLiteral("tx")}; }
// The folder of the client `name` would stand in place of (in any case of
// its letters); empty when none.
QString clientFolderOf(const QString &name);
// A name with blanks at its start or end (which the user cannot tell from
// the name without them).
bool hasOuterBlanks(const QString &name);
// A name the updater may write into the client's folder: a plain file name
// (no folder, no "/" or "\\"), without ":" or a line end, without blanks at
// its ends, not reserved and not the name of a folder of the client. The
// upload, the manifest and the install all keep to this one rule.
bool acceptableName(const QString &name);
// The longest manifest the updater reads.
inline constexpr qint64 ManifestLimit = 1 << 20;

struct ReleaseFile {
    QString name;
    db::Decimal ver;
    qint64 size = 0;
    QByteArray sha256; // raw 32 bytes
    int mode = 0644;
};

struct Manifest {
    db::Decimal version; // the newest ver among the files
    std::vector<ReleaseFile> files;

    const ReleaseFile *find(const QString &name) const;
};

// An Ed25519 key pair; the private half only on the operator's machine.
struct SigningKey {
    QByteArray privateKey; // 32 bytes
    QByteArray publicKey;  // 32 bytes

    static SigningKey generate();
    static SigningKey fromPrivate(const QByteArray &privateKey);
};

// A version as it is written everywhere: three places.
QString versionText(db::Decimal version);

// The manifest of `files`: the version is their highest ver.
Manifest manifestOf(std::vector<ReleaseFile> files);
ReleaseFile describe(const QString &name, db::Decimal ver, const QByteArray &content);

// The manifest text signed with `key`.
QByteArray signManifest(const Manifest &manifest, const SigningKey &key);
// The manifest when `text` is well formed and signed by `publicKey`;
// otherwise nullopt with the reason in `why`.
std::optional<Manifest> verifyManifest(const QByteArray &text, const QByteArray &publicKey, QString *why = nullptr);

// Mode a file gets on the client: programs and libraries (ELF, "#!") are
// executable, everything else is not.
int modeFor(const QByteArray &content);

// Number of 32,765-byte chunks a file of `length` bytes is written in.
qint64 chunkCount(qint64 length);
inline constexpr qint64 ChunkSize = 32765;

// The public key file: "ruvo-release-key ed25519 <hex>".
QByteArray publicKeyFileText(const QByteArray &publicKey);
std::optional<QByteArray> readPublicKeyFile(const QString &path, QString *why = nullptr);

// The operator's key pair in `folder` (created 0700, the private key 0600 and
// the public key file beside it on first use). nullopt with `why` when the
// folder or files cannot be written or read.
std::optional<SigningKey> loadOrCreateOperatorKey(const QString &folder, bool *created = nullptr,
                                                  QString *why = nullptr);
// The folder of the upload tool's own settings.
QString operatorKeyFolder();

} // namespace update
