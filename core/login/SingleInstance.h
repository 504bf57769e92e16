#pragma once
// One running client per user: a lock file in the user's runtime folder,
// held for the whole run. A lock left behind by a client that died is taken
// over.
#include <QString>
#include <memory>

class QLockFile;

namespace core::login {

class SingleInstance {
public:
    // `lockPath` empty: "ruvo.lock" in the user's runtime folder.
    explicit SingleInstance(const QString &lockPath = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when this is the only running client (the lock is now held).
    bool acquire();
    QString lockPath() const { return m_path; }

    static QString defaultLockPath();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

// True when this client may run; when another one runs: "本程序已经运行!"
// under "注意", and false.
bool claimSingleInstance(SingleInstance &instance);

} // namespace core::login
