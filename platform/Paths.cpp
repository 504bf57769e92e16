#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

QString dataDir()
{
    QString dir = qEnvironmentVariable("RUVO_DATA_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/ruvo");
    QDir().mkpath(dir);
    // The folder holds personal data. A folder of the user's own is closed to
    // others; a shared one (sticky, like /tmp) or the home folder is left as it is.
#ifdef Q_OS_UNIX
    struct stat st {};
    const QByteArray native = QFile::encodeName(dir);
    if (::stat(native.constData(), &st) == 0 && st.st_uid == ::geteuid() && !(st.st_mode & S_ISVTX) &&
        QFileInfo(dir).canonicalFilePath() != QFileInfo(QDir::homePath()).canonicalFilePath())
        restrictToOwner(dir);
#endif
    return dir;
}

bool restrictToOwner(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (info.isDir())
        owner |= QFileDevice::ExeOwner;
    return QFile::setPermissions(path, owner);
}

bool makePrivateFile(const QString &path)
{
    if (QFileInfo::exists(path))
        return restrictToOwner(path);
    return createPrivateFile(path);
}

bool ensurePrivateFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        QDir().mkpath(QFileInfo(path).absolutePath());
    return makePrivateFile(path);
}

bool createPrivateFile(const QString &path)
{
    QFile file(path);
    // Created with the owner's permissions alone: no moment in which
    // another user could open it.
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
           file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool writePrivateFile(const QString &path, QByteArrayView content)
{
    QFile file(path);
    return makePrivateFile(path) && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content.data(), content.size()) == content.size() && file.flush();
}

QString clientDir()
{
    return QCoreApplication::applicationDirPath();
}

bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

} // namespace platform
