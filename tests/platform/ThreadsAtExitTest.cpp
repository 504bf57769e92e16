// The wait at the end of main(): it returns once every other thread of the
// process has ended, as the kernel lists them, and gives up at its bound on a
// thread that does not end.
#include "platform/ThreadsAtExit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

TEST(ThreadsAtExit, WaitsForADetachedThreadToEndAndGivesUpOnOneThatDoesNot)
{
    if (!platform::waitUntilOnlyThisThreadRuns(5000))
        GTEST_SKIP() << "other threads of this program still run";

    // A thread nobody joins, held until the test lets it go.
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    std::atomic<bool> started{false};
    std::thread([&] {
        started = true;
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return go; });
    }).detach();
    while (!started)
        std::this_thread::yield();
    EXPECT_FALSE(platform::waitUntilOnlyThisThreadRuns(50)) << "the held thread still runs";

    {
        std::lock_guard lock(m);
        go = true;
    }
    cv.notify_one();
    // Once it has ended, and only then, the wait returns.
    EXPECT_TRUE(platform::waitUntilOnlyThisThreadRuns());
}

} // namespace
