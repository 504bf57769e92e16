#include "platform/ThreadsAtExit.h"

#include <QDeadlineTimer>
#include <QThread>

#include <dirent.h>

namespace platform {

namespace {

// The threads of this process the kernel still lists, this one included.
int threadsAlive()
{
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return 1; // nothing to tell them by: taken as alone
    int n = 0;
    while (const dirent *e = ::readdir(tasks))
        n += e->d_name[0] != '.';
    ::closedir(tasks);
    return n;
}

} // namespace

bool waitUntilOnlyThisThreadRuns(int guardMs)
{
    QDeadlineTimer guard(guardMs);
    while (threadsAlive() > 1) {
        if (guard.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

} // namespace platform
