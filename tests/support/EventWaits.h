#pragma once
// Waiting in a test for a stage that the code under test reaches through the
// event loop (a reply read, a timer's work done, a window closed), never for
// a time: the loop runs until the stage is there. The guard only keeps a
// stage that never comes from holding the test; it is far beyond what the
// slowest, busiest machine takes, and a test reaching it fails on what it
// then finds.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>

#include <functional>

namespace testsupport {

// The guard of the tests' waits for a stage: of the event loop's, and of
// their waits for another program.
constexpr int WaitGuardMs = 120000;

// Runs the event loop (posted deletions included) until `reached` says true;
// false when the guard ran out first.
inline bool processEventsUntil(const std::function<bool()> &reached, int guardMs = WaitGuardMs)
{
    QDeadlineTimer guard(guardMs);
    while (!reached()) {
        if (guard.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace testsupport
