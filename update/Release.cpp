/*
 * Turns a list of program files into a signed text manifest and reads such a text back, refusing
 * it at the first thing that does not fit. On the publishing side describe measures each file,
 * manifestOf sorts the list and signManifest writes and signs the lines; verifyManifest undoes
 * this, testing the signature before it parses a single line. The name rules live here too, so
 * that a name refused at upload is also refused when a manifest is read. The operator's key pair
 * is made on first use and loaded from its file afterwards. Nothing is kept between calls.
 */
#include "update/Release.h"

#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <nettle/eddsa.h>

namespace update {

namespace {

constexpr QByteArrayView Header = "ruvo-release 1";
constexpr QByteArrayView KeyHeader = "ruvo-release-key ed25519 ";

QByteArray bytes(const QString &text) { return text.toUtf8(); }

bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

// Gives back the folder's own spelling, not the caller's: " TX" yields "tx", which storeFile then
// shows in its message.
QString clientFolderOf(const QString &name)
{
    for (const QString &folder : clientFolderNames())
        if (name.trimmed().compare(folder, Qt::CaseInsensitive) == 0)
            return folder;
    return {};
}

bool hasOuterBlanks(const QString &name)
{
    return name != name.trimmed();
}

bool acceptableName(const QString &name)
{
    return platform::isPlainFileName(name) && !name.contains(QLatin1Char('\n')) &&
           !name.contains(QLatin1Char('\r')) && !name.contains(QLatin1Char(':')) && !reservedName(name) &&
           !hasOuterBlanks(name) && clientFolderOf(name).isEmpty();
}

bool reservedName(const QString &name)
{
    // Blanks and case are dropped first, so ".OLD " is refused like ".old". The prefix test on the
    // record's name also covers the lock file, whose name begins with it.
    const QString n = name.trimmed().toLower();
    return n == manifestName() || n == keptOldName() || n == installRecordName()
        || n.startsWith(installRecordName()) || n.startsWith(stagingPrefix()) || n == QLatin1String(".")
        || n == QLatin1String("..");
}

const ReleaseFile *Manifest::find(const QString &name) const
{
    // The pointer leads into `files` and holds only until that vector changes or the manifest goes
    // away. The comparison is exact, case included.
    for (const auto &f : files)
        if (f.name == name)
            return &f;
    return nullptr;
}

SigningKey SigningKey::generate()
{
    // The generator fills whole quint32 words, so the length must be a multiple of four: 32 bytes
    // are 8 words. Every byte is overwritten, which is why the array may start uninitialized.
    QByteArray priv(ED25519_KEY_SIZE, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(priv.data()),
                                         reinterpret_cast<quint32 *>(priv.data() + priv.size()));
    return fromPrivate(priv);
}

// `privateKey` must hold 32 bytes: nettle gets only a pointer and reads that many.
// loadOrCreateOperatorKey tests the length before calling.
SigningKey SigningKey::fromPrivate(const QByteArray &privateKey)
{
    SigningKey k;
    k.privateKey = privateKey;
    k.publicKey = QByteArray(ED25519_KEY_SIZE, '\0');
    ed25519_sha512_public_key(reinterpret_cast<uint8_t *>(k.publicKey.data()),
                              reinterpret_cast<const uint8_t *>(privateKey.constData()));
    return k;
}

QString versionText(db::Decimal version) { return version.toString(3); }

Manifest manifestOf(std::vector<ReleaseFile> files)
{
    // Sorting by name makes the signed text independent of the order in which the caller collected
    // the files.
    std::sort(files.begin(), files.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    Manifest m;
    for (const auto &f : files)
        m.version = std::max(m.version, f.ver);
    m.files = std::move(files);
    return m;
}

ReleaseFile describe(const QString &name, db::Decimal ver, const QByteArray &content)
{
    return {name, ver, content.size(), QCryptographicHash::hash(content, QCryptographicHash::Sha256), modeFor(content)};
}

QByteArray signManifest(const Manifest &manifest, const SigningKey &key)
{
    // The body ends with a line feed, and that byte is signed too; verifyManifest has to cut the
    // text at exactly the same place. The name comes last on its line because it may contain
    // blanks, while the other fields cannot.
    QByteArray body = Header.toByteArray() + "\nversion " + bytes(versionText(manifest.version)) + '\n';
    for (const auto &f : manifest.files)
        body += "file " + bytes(versionText(f.ver)) + ' ' + QByteArray::number(f.size) + ' ' + f.sha256.toHex() + ' ' +
                QByteArray::number(f.mode, 8) + ' ' + bytes(f.name) + '\n';
    QByteArray signature(ED25519_SIGNATURE_SIZE, '\0');
    ed25519_sha512_sign(reinterpret_cast<const uint8_t *>(key.publicKey.constData()),
                        reinterpret_cast<const uint8_t *>(key.privateKey.constData()), size_t(body.size()),
                        reinterpret_cast<const uint8_t *>(body.constData()),
                        reinterpret_cast<uint8_t *>(signature.data()));
    return body + "signature " + signature.toHex() + '\n';
}

std::optional<Manifest> verifyManifest(const QByteArray &text, const QByteArray &publicKey, QString *why)
{
    const auto refuse = [why](const QString &reason) -> std::optional<Manifest> {
        fail(why, reason);
        return std::nullopt;
    };
    if (publicKey.size() != ED25519_KEY_SIZE)
        return refuse(QStringLiteral("发布公钥无效"));
    const qsizetype sigAt = text.lastIndexOf("\nsignature ");
    if (sigAt < 0 || !text.endsWith('\n'))
        return refuse(QStringLiteral("更新包没有签名"));
    // The line feed before "signature" stays in the body, as it was signed. The marker is 11 bytes
    // long (line feed, nine letters, blank), so the hex digits start at sigAt + 11.
    const QByteArray body = text.left(sigAt + 1);
    const QByteArray signature = QByteArray::fromHex(text.mid(sigAt + 11).trimmed());
    // The length is tested first because the verify call takes no signature length and reads a
    // fixed 64 bytes.
    if (signature.size() != ED25519_SIGNATURE_SIZE ||
        !ed25519_sha512_verify(reinterpret_cast<const uint8_t *>(publicKey.constData()), size_t(body.size()),
                               reinterpret_cast<const uint8_t *>(body.constData()),
                               reinterpret_cast<const uint8_t *>(signature.constData())))
        return refuse(QStringLiteral("更新包的签名不符"));

    // Signed by the operator: the rest is read strictly all the same.
    const QList<QByteArray> lines = body.chopped(1).split('\n');
    if (lines.size() < 2 || lines[0] != Header || !lines[1].startsWith("version "))
        return refuse(QStringLiteral("更新包的清单无法识别"));
    Manifest m;
    const auto version = db::Decimal::parse(QString::fromUtf8(lines[1].mid(8)));
    if (!version)
        return refuse(QStringLiteral("更新包的清单无法识别"));
    m.version = *version;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QList<QByteArray> parts = lines[i].split(' ');
        // Six parts are the minimum, not the exact count: "a b.txt" as a name gives seven.
        if (parts.size() < 6 || parts[0] != "file")
            return refuse(QStringLiteral("更新包的清单无法识别"));
        ReleaseFile f;
        const auto ver = db::Decimal::parse(QString::fromUtf8(parts[1]));
        bool sizeOk = false, modeOk = false;
        f.size = parts[2].toLongLong(&sizeOk);
        f.sha256 = QByteArray::fromHex(parts[3]);
        f.mode = parts[4].toInt(&modeOk, 8);
        // Takes the name from the raw line, so blanks inside it survive; the 5 stands for the
        // separators before it. With "file 3.250 10 <64 digits> 644 a b.txt" the offset is 4 + 5 +
        // 2 + 64 + 3 + 5 = 83, where "a b.txt" begins.
        f.name = QString::fromUtf8(lines[i].mid(parts[0].size() + parts[1].size() + parts[2].size() +
                                                parts[3].size() + parts[4].size() + 5));
        // Only the nine read, write and execute bits may be set; a set-user-ID bit or a negative
        // number leaves bits outside 0777 and is refused.
        if (!ver || !sizeOk || f.size < 0 || f.sha256.size() != 32 || !modeOk || (f.mode & ~0777) != 0)
            return refuse(QStringLiteral("更新包的清单无法识别"));
        // A second line for the same name is refused, since find would only ever return the first.
        if (!acceptableName(f.name) || m.find(f.name))
            return refuse(QStringLiteral("更新包的清单中有不合规的文件名“%1”").arg(f.name));
        f.ver = *ver;
        m.files.push_back(std::move(f));
    }
    return m;
}

int modeFor(const QByteArray &content)
{
    // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
    // the \x escape. Empty content gets 0644.
    return content.startsWith("\x7f" "ELF") || content.startsWith("#!") ? 0755 : 0644;
}

// Rounds up: 0 bytes give 0 chunks, 32765 give 1 and 32766 give 2.
qint64 chunkCount(qint64 length) { return length / ChunkSize + (length % ChunkSize ? 1 : 0); }

QByteArray publicKeyFileText(const QByteArray &publicKey) { return KeyHeader.toByteArray() + publicKey.toHex() + '\n'; }

std::optional<QByteArray> readPublicKeyFile(const QString &path, QString *why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        fail(why, QStringLiteral("没有找到发布公钥文件“%1”").arg(QDir::toNativeSeparators(path)));
        return std::nullopt;
    }
    const QByteArray text = f.read(4096).trimmed();
    // A text without the expected header becomes an empty key, so the one length test below
    // refuses both a wrong header and a wrong number of digits.
    const QByteArray key = text.startsWith(KeyHeader) ? QByteArray::fromHex(text.mid(KeyHeader.size())) : QByteArray();
    if (key.size() != ED25519_KEY_SIZE) {
        fail(why, QStringLiteral("发布公钥文件“%1”无效").arg(QDir::toNativeSeparators(path)));
        return std::nullopt;
    }
    return key;
}

namespace {

bool writePrivate(const QString &path, const QByteArray &data, QFileDevice::Permissions perms)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Permissions are set before the first byte is written, so the private key never lies in a
    // file with wider access. QSaveFile writes to a temporary file and puts it under `path` only
    // at commit; a short write skips the commit and leaves an existing file as it was.
    f.setPermissions(perms);
    return f.write(data) == data.size() && f.commit();
}

} // namespace

std::optional<SigningKey> loadOrCreateOperatorKey(const QString &folder, bool *created, QString *why)
{
    if (created)
        *created = false;
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")) ||
        !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        fail(why, QStringLiteral("无法创建文件夹“%1”").arg(QDir::toNativeSeparators(folder)));
        return std::nullopt;
    }
    const QString keyPath = dir.filePath(QStringLiteral("operator.key"));
    QFile keyFile(keyPath);
    // An existing key that cannot be read or has the wrong length is an error, never a reason to
    // make a new one: clients holding the old public key would refuse whatever a new key signs.
    if (keyFile.exists()) {
        if (!keyFile.open(QIODevice::ReadOnly)) {
            fail(why, QStringLiteral("无法读取发布密钥“%1”").arg(QDir::toNativeSeparators(keyPath)));
            return std::nullopt;
        }
        const QByteArray priv = QByteArray::fromHex(keyFile.read(256).trimmed());
        if (priv.size() != ED25519_KEY_SIZE) {
            fail(why, QStringLiteral("发布密钥“%1”无效").arg(QDir::toNativeSeparators(keyPath)));
            return std::nullopt;
        }
        return SigningKey::fromPrivate(priv);
    }
    const SigningKey key = SigningKey::generate();
    if (!writePrivate(keyPath, key.privateKey.toHex() + '\n', QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        !writePrivate(dir.filePath(publicKeyFileName()), publicKeyFileText(key.publicKey),
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                          QFileDevice::ReadOther)) {
        // Removes the private key even when only the public file failed. Otherwise the next call
        // would find the key, return early and never write the public file.
        QFile::remove(keyPath);
        fail(why, QStringLiteral("无法写入发布密钥“%1”").arg(QDir::toNativeSeparators(keyPath)));
        return std::nullopt;
    }
    if (created)
        *created = true;
    return key;
}

QString operatorKeyFolder()
{
    // The generic location does not include the application name, so the folder stays the same
    // whatever name the program sets.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/ruvo/ruvo_sj");
}

} // namespace update
