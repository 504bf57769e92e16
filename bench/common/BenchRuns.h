#pragma once
// The databases of a benchmark program, one per engine, opened on first use.
#include "bench/common/BenchDb.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace bench {

// The program's databases, one per engine, opened (and filled by `fill`,
// through BenchDb::setup()) on first use; a failure skips the benchmark with its reason.
inline std::map<db::Engine, std::unique_ptr<BenchDb>> &databases()
{
    static std::map<db::Engine, std::unique_ptr<BenchDb>> dbs;
    return dbs;
}

inline BenchDb *dbFor(db::Engine engine, benchmark::State &state, const std::function<bool(db::Sqlca &)> &fill = {})
{
    auto &slot = databases()[engine];
    if (!slot) {
        slot = std::make_unique<BenchDb>(engine);
        QString error;
        if (!slot->open(&error) || (fill && !fill(slot->setup()))) {
            if (error.isEmpty())
                error = slot->sqlca().errorMessage();
            slot.reset();
            state.SkipWithError(error.toStdString().c_str());
            return nullptr;
        }
    }
    return slot.get();
}

using Clock = std::chrono::steady_clock;
inline double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

} // namespace bench
