/*
 * Holds a lock file for as long as the SingleInstance object lives, so the object given to
 * claimSingleInstance() must outlive the client's run.
 */
#include "core/login/SingleInstance.h"

#include "platform/MessageService.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace core::login {

QString SingleInstance::defaultLockPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(QStringLiteral("ruvo.lock"));
}

SingleInstance::SingleInstance(const QString &lockPath)
    : m_path(lockPath.isEmpty() ? defaultLockPath() : lockPath)
{
}

// Defined here, where QLockFile is a complete type, as the unique_ptr needs to delete it.
SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire()
{
    // A repeated call keeps the lock already held.
    if (m_lock && m_lock->isLocked())
        return true;
    m_lock = std::make_unique<QLockFile>(m_path);
    m_lock->setStaleLockTime(0); // only a lock whose process is gone is stale
    // Zero means one attempt without waiting.
    return m_lock->tryLock(0);
}

bool claimSingleInstance(SingleInstance &instance)
{
    if (instance.acquire())
        return true;
    platform::messageBox(QStringLiteral("注意"), QStringLiteral("本程序已经运行!"), platform::Icon::StopSign);
    return false;
}

} // namespace core::login
