#include "platform/db/EngineHandles.h"

#include "platform/db/pg/PgDriver.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace db {

namespace {

// The pointer the driver's handle holds when its type is one of `names`.
void *handleNamed(const QSqlDatabase &database, std::initializer_list<const char *> names)
{
    const QSqlDriver *driver = database.driver();
    if (!driver)
        return nullptr;
    const QVariant handle = driver->handle();
    for (const char *name : names)
        if (qstrcmp(handle.typeName(), name) == 0)
            return *static_cast<void *const *>(handle.constData());
    return nullptr;
}

} // namespace

sqlite3 *sqliteHandle(const QSqlDatabase &database)
{
    return static_cast<sqlite3 *>(handleNamed(database, {"sqlite3*"}));
}

PGconn *pgHandle(const QSqlDatabase &database)
{
    // Named after the struct behind libpq's typedef ("pg_conn*").
    return static_cast<PGconn *>(handleNamed(database, {"PGconn*", "pg_conn*"}));
}

EngineTransaction engineTransaction(const QSqlDatabase &database)
{
    if (sqlite3 *handle = sqliteHandle(database))
        return sqlite3_get_autocommit(handle) ? EngineTransaction::None : EngineTransaction::Open;
    PGconn *conn = pgHandle(database);
    // (As the server will hold it once what is held back for the next
    // statement has gone: PgDeferred.)
    switch (conn ? PGTransactionStatusType(pgPredictedStatus(database, conn)) : PQTRANS_UNKNOWN) {
    case PQTRANS_IDLE:
        return EngineTransaction::None;
    case PQTRANS_INTRANS:
    case PQTRANS_ACTIVE:
        return EngineTransaction::Open;
    case PQTRANS_INERROR:
        return EngineTransaction::Aborted;
    case PQTRANS_UNKNOWN:
        break;
    }
    return EngineTransaction::Unknown;
}

namespace {

std::atomic<BusyClock *> busyClock{nullptr};

long long nowMs()
{
    if (BusyClock *clock = busyClock.load())
        return clock->nowMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One handle's wait: set on the thread that runs the actions, read by the
// thread that steps the handle's statements.
struct BusyWait {
    std::atomic<int> waitMs{0};
    long long startMs = 0; // the first try of the lock now being waited for
};

std::mutex busyWaitsMutex;
std::unordered_map<sqlite3 *, std::unique_ptr<BusyWait>> busyWaits;

// SQLite's busy handler: `count` tries of this lock so far. Sleeps as
// SQLite's own handler does (short sleeps first), each cut to what is left.
int onBusy(void *arg, int count)
{
    auto *wait = static_cast<BusyWait *>(arg);
    const long long now = nowMs();
    if (count == 0)
        wait->startMs = now;
    const long long left = wait->waitMs.load() - (now - wait->startMs);
    if (left <= 0)
        return 0;
    static constexpr int Delays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    const int step = count < int(std::size(Delays)) ? Delays[count] : 100;
    const int ms = int(std::min<long long>(step, left));
    if (BusyClock *clock = busyClock.load())
        clock->sleepMs(ms);
    else
        sqlite3_sleep(ms);
    return 1;
}

} // namespace

void setBusyWait(const QSqlDatabase &database, int waitMs)
{
    sqlite3 *handle = sqliteHandle(database);
    if (!handle)
        return;
    BusyWait *wait;
    {
        const std::lock_guard lock(busyWaitsMutex);
        auto &slot = busyWaits[handle];
        if (!slot)
            slot = std::make_unique<BusyWait>();
        wait = slot.get();
    }
    wait->waitMs.store(std::max(0, waitMs));
    // (Installed every time: a busy_timeout set on the handle replaces it.)
    sqlite3_busy_handler(handle, onBusy, wait);
}

void checkpointLog(const QSqlDatabase &database)
{
    sqlite3 *handle = sqliteHandle(database);
    if (!handle)
        return;
    // Without waiting for anyone: where another client writes or reads, the
    // checkpoint copies what it can and leaves the rest to the log (whose
    // last connection copies it when it closes).
    sqlite3_busy_handler(handle, nullptr, nullptr);
    sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    const std::lock_guard lock(busyWaitsMutex);
    if (const auto found = busyWaits.find(handle); found != busyWaits.end())
        sqlite3_busy_handler(handle, onBusy, found->second.get());
}

void setBusyClock(BusyClock *clock)
{
    busyClock.store(clock);
}

} // namespace db
