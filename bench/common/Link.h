#pragma once
// Benchmarks across a network: with RUVO_BENCH_DELAY_MS set, every
// PostgreSQL connection of the program (the work's and its floor's) goes to
// the server through one delayed link in the program (tools/delaylink),
// which holds each chunk that many milliseconds each way and counts round
// trips; 0 counts them without a delay. Each PostgreSQL benchmark then
// prints its round trips and its floor's, per round, beside the times.
#include "platform/db/Sqlca.h"
#include "tools/delaylink/DelayLink.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

namespace bench {

// The link, made and started on first use; nullptr when the program runs on
// the server directly.
inline delaylink::DelayLink *link()
{
    static const std::unique_ptr<delaylink::DelayLink> made = []() -> std::unique_ptr<delaylink::DelayLink> {
        if (!qEnvironmentVariableIsSet("RUVO_BENCH_DELAY_MS"))
            return nullptr;
        const auto server = db::ConnectionSettings::fromServerText(qEnvironmentVariable("RUVO_TEST_PG"));
        if (!server)
            return nullptr;
        const QString host = server->servername.section(u':', 0, 0);
        const int port = server->servername.section(u':', 1).toInt();
        auto l = std::make_unique<delaylink::DelayLink>(host.toStdString(), port,
                                                        qEnvironmentVariableIntValue("RUVO_BENCH_DELAY_MS"));
        if (!l->start()) {
            std::fprintf(stderr, "delayed link: %s\n", l->error().c_str());
            return nullptr;
        }
        std::printf("PostgreSQL across a link of %d ms each way (a round trip of %d ms)\n", l->delay(),
                    2 * l->delay());
        return l;
    }();
    return made.get();
}

// The server that RUVO_TEST_PG names, reached through the link when there
// is one. The benchmarks reach their server directly, so the work runs as a
// client set up for a server reached directly does (direct_server=1, its
// statements kept prepared on the session, as the floors keep theirs);
// with RUVO_BENCH_POOLED=1 it runs as through a pooler, every statement
// unnamed.
inline std::optional<db::ConnectionSettings> pgServer()
{
    auto server = db::ConnectionSettings::fromServerText(qEnvironmentVariable("RUVO_TEST_PG"));
    if (server && link())
        server->servername = QStringLiteral("127.0.0.1:%1").arg(link()->port());
    if (server)
        server->directServer = !qEnvironmentVariableIsSet("RUVO_BENCH_POOLED");
    return server;
}

// The link's host and port for a program the benchmark starts (pg_dump,
// pg_restore): the server's own without a link.
inline QString pgPort()
{
    if (link())
        return QString::number(link()->port());
    const auto server = db::ConnectionSettings::fromServerText(qEnvironmentVariable("RUVO_TEST_PG"));
    return server ? server->servername.section(u':', 1) : QString();
}

// The server that RUVO_TEST_PG names, reached directly: for filling the
// tables before the sides are timed, which is no user's action.
inline std::optional<db::ConnectionSettings> pgServerDirect()
{
    return db::ConnectionSettings::fromServerText(qEnvironmentVariable("RUVO_TEST_PG"));
}

// True when PostgreSQL is reached across a link that holds each chunk.
inline bool delayed() { return link() && link()->delay() > 0; }

// True when the sides of `engine` that send a statement a row (the bare
// QtSql comparisons, the save as it was) are left out: on PostgreSQL across
// a delayed link, where they would take minutes and tell nothing about the
// work's round trips.
inline bool perRowLeftOut(db::Engine engine) { return engine == db::Engine::Postgres && delayed(); }

// The time target of a press whose floor is its bare reads (choosing a
// site, a session, opening a register): across a delayed link, where the
// round trips it saves are what counts; without one the grid's own filling
// outweighs the reads, and the ratio is printed without a target.
inline double acrossALink(double target) { return delayed() ? target : 0; }

// Round trips so far (0 without a link).
inline std::uint64_t tripsNow() { return link() ? link()->roundTrips() : 0; }

// "<engine> <what> <ms> ms <work> / <floor> trips = ratio (target <= 1.20)":
// the work's time and a side's round trips per round, the work's against
// its floor's; nothing without a link. bench/delays.sh reads these lines.
// The target of a line's round trips: its floor's + 2 for each of the
// `actions` the line counts, or its floor's + 20 %, whichever is more; as a
// ratio to the floor's.
inline double tripsTarget(double floor, int actions)
{
    return floor > 0 ? std::max(1.2, (floor + 2.0 * std::max(1, actions)) / floor) : 1.2;
}

inline void printTrips(const char *engine, const char *what, double workMs, double work, double floor,
                       int actions = 1)
{
    if (!link())
        return;
    const double target = tripsTarget(floor, actions);
    if (floor <= 0) {
        // No floor was measured (its side failed): no ratio to tell.
        std::printf("%-10s %-34s %10.1f ms %7.0f / %7.0f trips =     -  (target <= %.2f)\n", engine, what, workMs,
                    work, floor, target);
        return;
    }
    const double ratio = work / floor;
    std::printf("%-10s %-34s %10.1f ms %7.0f / %7.0f trips = %5.2f  (target <= %.2f)%s\n", engine, what, workMs,
                work, floor, ratio, target, ratio <= target ? "" : "  MISSED");
}

} // namespace bench
