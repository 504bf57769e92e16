/*
 * Keeps one process-wide table of callbacks, each telling whether its connection holds a live
 * unit, and one replaceable handler; insideUnit() polls the table and calls the handler when a
 * callback answers true.
 */
#include "platform/UnitWatch.h"

#include <QtGlobal>

#include <map>

namespace platform {

namespace {
std::map<int, UnitAlive> &watched()
{
    static std::map<int, UnitAlive> connections;
    return connections;
}

void warnAndStop(const QString &what)
{
    qWarning("a dialog was asked for while a unit of work is alive (not shown): %s", qUtf8Printable(what));
    Q_ASSERT_X(false, "platform::insideUnit", "a dialog that waits for the user opened while a unit of work is alive");
}

InsideUnitHandler &handler()
{
    static InsideUnitHandler current = warnAndStop;
    return current;
}
} // namespace

int watchUnits(UnitAlive alive)
{
    // Ids count up from 1 and are not handed out again after an erase, so a repeated
    // unwatchUnits() removes no later entry.
    static int serial = 0;
    watched().emplace(++serial, std::move(alive));
    return serial;
}

void unwatchUnits(int id)
{
    watched().erase(id);
}

bool unitAlive()
{
    for (const auto &[id, alive] : watched())
        if (alive && alive())
            return true;
    return false;
}

InsideUnitHandler setInsideUnitHandler(InsideUnitHandler next)
{
    InsideUnitHandler previous = std::move(handler());
    // An empty `next` restores the default, so insideUnit() still has something to call.
    handler() = next ? std::move(next) : InsideUnitHandler(warnAndStop);
    return previous;
}

bool insideUnit(const QString &what)
{
    if (!unitAlive())
        return false;
    handler()(what);
    return true;
}

} // namespace platform
