#pragma once
// Clients taking turns on the shared server by what the server says of
// them, never by a time: a client on a thread of its own, with a connection
// of its own, and the waits for a backend to be queued for a lock, as
// pg_locks shows it.
#include "platform/db/Sqlca.h"

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

namespace testsupport {

// The server process of a connection.
inline qint64 backendOf(db::Sqlca &sqlca)
{
    const auto pid = sqlca.scalar(QStringLiteral("SELECT pg_backend_pid()"));
    return pid ? pid->toLongLong() : 0;
}

// True once backend `pid` waits for a lock, as `observer` reads pg_locks;
// false when it did not within 20 s (a guard against a test that would hang).
inline bool waitUntilWaiting(db::Sqlca &observer, qint64 pid)
{
    QDeadlineTimer guard(20000);
    while (!guard.hasExpired()) {
        const auto waiting =
            observer.scalar(QStringLiteral("SELECT count(*) FROM pg_locks WHERE pid = ? AND NOT granted"), {pid});
        if (!waiting)
            return false;
        if (waiting->toInt() > 0)
            return true;
        QThread::msleep(2);
    }
    return false;
}

// The advisory locks backend `pid` holds.
inline int advisoryLocksHeld(db::Sqlca &observer, qint64 pid)
{
    const auto held = observer.scalar(
        QStringLiteral("SELECT count(*) FROM pg_locks WHERE pid = ? AND granted AND locktype = 'advisory'"), {pid});
    return held ? held->toInt() : -1;
}

// A client on a thread of its own: connects to `settings`, then runs `work`
// on its connection. backend() waits for the connection; result() for the
// work's end.
class ClientThread {
public:
    ClientThread(const db::ConnectionSettings &settings, std::function<bool(db::Sqlca &)> work)
    {
        static std::atomic<int> serial{0};
        const QString name = QStringLiteral("client_thread_%1").arg(++serial);
        m_result = std::async(std::launch::async, [this, settings, work = std::move(work), name] {
            db::Sqlca sqlca(name);
            if (!sqlca.connect(settings)) {
                m_backend.set_value(0);
                return false;
            }
            m_backend.set_value(backendOf(sqlca));
            const bool ok = work(sqlca);
            sqlca.disconnect();
            return ok;
        });
        m_pid = m_backend.get_future().share();
    }
    ~ClientThread()
    {
        if (m_result.valid())
            m_result.wait();
    }
    ClientThread(const ClientThread &) = delete;
    ClientThread &operator=(const ClientThread &) = delete;

    qint64 backend() const { return m_pid.get(); }
    bool finished() const { return m_result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    bool result() { return m_result.get(); }

private:
    std::promise<qint64> m_backend;
    std::shared_future<qint64> m_pid;
    std::future<bool> m_result;
};

} // namespace testsupport
