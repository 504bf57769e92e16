/*
 * Keeps one process-wide offset in milliseconds, atomic so that threads can share it, and adds it
 * to the computer's clock.
 */
#include "platform/AppClock.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<qint64> g_offset{0};
}

QDateTime AppClock::now()
{
    return QDateTime::currentDateTime().addMSecs(g_offset.load());
}

void AppClock::syncTo(const QDateTime &serverTime)
{
    // A server five seconds ahead gives 5000.
    if (serverTime.isValid())
        g_offset = QDateTime::currentDateTime().msecsTo(serverTime);
}

qint64 AppClock::offsetMs()
{
    return g_offset.load();
}

void AppClock::reset()
{
    g_offset = 0;
}

} // namespace platform
