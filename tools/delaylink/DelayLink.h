#pragma once
// A delayed link to a database server on this machine, for measuring how an
// action behaves across a real network: it listens on a loopback port,
// forwards every connection made to it to the server, and holds each chunk
// it forwards a set time, both ways, as a link with that one-way delay
// would (a round trip then costs twice the delay).
//
// It also counts round trips: a connection's round trip begins each time
// the client sends after it has heard from the server (a turn of the
// conversation), so statements sent together in one batch or pipeline are
// one round trip, and a statement per row is a round trip per row. The count
// is the same whatever the delay, so tests count an action's round trips on
// a link with no delay at all.
//
// Asked to, it also notes the statements clients send (the texts of the
// protocol's Query and Parse messages), as the server receives them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace delaylink {

class DelayLink {
public:
    // Forwards to `host`:`port` (an IPv4 address or a name of this machine),
    // holding each chunk `delayMs` milliseconds each way.
    DelayLink(std::string host, int port, int delayMs = 0);
    ~DelayLink();
    DelayLink(const DelayLink &) = delete;
    DelayLink &operator=(const DelayLink &) = delete;

    // Starts listening on 127.0.0.1 (on `listenPort`, or a free port for 0);
    // false, with error(), when the port cannot be had.
    bool start(int listenPort = 0);
    // The port clients connect to.
    int port() const { return m_port; }
    const std::string &error() const { return m_error; }

    // The one-way delay for chunks that arrive from now on.
    void setDelay(int delayMs) { m_delayMs = delayMs; }
    int delay() const { return m_delayMs; }

    // Round trips of every connection so far (connections that have ended
    // included), and the connections made.
    std::uint64_t roundTrips() const { return m_roundTrips.load(); }
    std::uint64_t connections() const { return m_connections.load(); }

    // From now on notes the statement texts the connections send (a query
    // of several statements as one text), until takeStatements() hands
    // them over.
    void recordStatements() { m_recording = true; }
    // The texts noted since the last call, in the order the server got them.
    std::vector<std::string> takeStatements();

private:
    struct Worker;
    void run();

    std::string m_host;
    int m_targetPort;
    std::atomic<int> m_delayMs;
    int m_port = 0;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::string m_error;
    std::atomic<std::uint64_t> m_roundTrips{0};
    std::atomic<std::uint64_t> m_connections{0};
    std::atomic<bool> m_recording{false};
    std::mutex m_statementsMutex;
    std::vector<std::string> m_statements;
    std::unique_ptr<Worker> m_worker;
};

// The round trips taken since it was made.
class TripCount {
public:
    explicit TripCount(const DelayLink &link) : m_link(link), m_start(link.roundTrips()) {}
    std::uint64_t taken() const { return m_link.roundTrips() - m_start; }

private:
    const DelayLink &m_link;
    std::uint64_t m_start;
};

} // namespace delaylink
