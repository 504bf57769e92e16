/*
 * Relays TCP connections from a loopback port to one server, holding each chunk for the delay in
 * force when it was read. start() opens the listening socket and a wake pipe, then starts the
 * thread that runs run(), a poll loop that accepts clients, queues what it reads in a Flow per
 * direction and sends it on when due. Client chunks also go through ClientMessages, which cuts the
 * stream into messages and yields statement texts. The connection list belongs to that thread
 * until the destructor has joined it; meanwhile callers use atomics and a mutex-guarded statement
 * list.
 */
#include "tools/delaylink/DelayLink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <list>
#include <thread>
#include <utility>
#include <vector>

namespace delaylink {

namespace {

using Clock = std::chrono::steady_clock;

// What one side has sent, waiting for its time to go on.
struct Chunk {
    // Fixed when the chunk is read, so a later setDelay() does not move it. Only the front chunk's
    // time is looked at, so one with a shorter delay still waits behind the earlier ones and the
    // byte order holds.
    Clock::time_point due;
    std::vector<char> bytes;
    // Bytes the socket has already taken; a partial send resumes from here.
    std::size_t sent = 0;
};

// One direction of a connection.
struct Flow {
    // The two flows of a connection name the same two sockets crosswise, so closing `from` of both
    // flows closes each socket exactly once.
    int from = -1, to = -1;
    std::deque<Chunk> held;
    // Counts whole chunks: a partly sent chunk weighs its full size until its last byte has gone.
    std::size_t heldBytes = 0;
    // Also set when a read or send fails. Chunks read before a close stay held and still go out.
    bool ended = false; // `from` has closed
};

// The messages a client sends, followed across the chunks they come in:
// the untyped ones of the start (an encryption request, the startup
// message) and then the typed ones, of which the texts of Query ('Q') and
// Parse ('P') are kept when asked for.
class ClientMessages {
public:
    // State carries over between calls, so a message may be split anywhere: if a chunk ends after
    // 3 of the 5 header bytes, the next call takes the other 2 first.
    void read(const char *bytes, std::size_t n, bool keep, std::vector<std::string> &texts)
    {
        while (n > 0) {
            // Messages of the start have only a 4-byte length; later ones put a type byte before
            // it.
            const std::size_t headerSize = m_started ? 5 : 4;
            if (m_header.size() < headerSize) {
                const std::size_t take = std::min(n, headerSize - m_header.size());
                m_header.append(bytes, take);
                bytes += take;
                n -= take;
                if (m_header.size() < headerSize)
                    return;
                const auto *h = reinterpret_cast<const unsigned char *>(m_header.data()) + (m_started ? 1 : 0);
                // The length is big-endian and counts its own four bytes but not the type byte: 00
                // 00 00 0d is 13, which leaves a body of 9.
                const std::uint32_t length = (std::uint32_t(h[0]) << 24) | (std::uint32_t(h[1]) << 16) |
                                             (std::uint32_t(h[2]) << 8) | std::uint32_t(h[3]);
                // A length under 4 is taken as an empty body, since the unsigned subtraction would
                // wrap to a huge count.
                m_left = length >= 4 ? length - 4 : 0;
                m_body.clear();
                // Decided once per message, so recording switched on in the middle of a body
                // begins with the next message.
                m_keep = keep && m_started && (m_header[0] == 'Q' || m_header[0] == 'P');
            }
            // This may be 0 when the header used up the chunk; going on regardless lets a message
            // without a body finish now.
            const std::size_t take = std::min<std::size_t>(n, m_left);
            // Start messages are stored too, because finish() has to inspect them; other bodies
            // are only counted past.
            if (m_keep || !m_started)
                m_body.append(bytes, take);
            bytes += take;
            n -= take;
            m_left -= take;
            if (m_left == 0)
                finish(texts);
        }
    }

private:
    void finish(std::vector<std::string> &texts)
    {
        if (!m_started) {
            // An SSL or GSS encryption request (the server answers with
            // one byte) leaves the start to come; anything else began it.
            const auto *b = reinterpret_cast<const unsigned char *>(m_body.data());
            const bool request = m_body.size() == 4 && b[0] == 0x04 && b[1] == 0xd2 && b[2] == 0x16 &&
                                 (b[3] == 0x2f || b[3] == 0x30);
            m_started = !request;
        } else if (m_keep) {
            // Parse: the statement's name, then its text; Query: the text.
            std::size_t from = 0;
            // For a Parse body "s1\0select 1\0", `from` becomes 3 and `end` 11, giving "select 1".
            // An unnamed statement starts with the zero byte, so `from` is 1.
            if (m_header[0] == 'P')
                from = m_body.find('\0') + 1;
            const std::size_t end = m_body.find('\0', from);
            texts.push_back(m_body.substr(from, end == std::string::npos ? std::string::npos : end - from));
        }
        m_header.clear();
        m_body.clear();
        m_keep = false;
    }

    bool m_started = false;
    std::string m_header;
    std::string m_body;
    std::uint32_t m_left = 0;
    bool m_keep = false;
};

// Past this much held data a side is not read until the other takes some.
constexpr std::size_t MaxHeld = 64u << 20;

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    // Marks it closed, so a second call does nothing, and connectTo() goes on to its next address.
    fd = -1;
}

// One thread serves every socket, so reads, sends and accepts must not block. TCP_NODELAY keeps
// small chunks from being held back by the kernel on top of the set delay.
void nonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Tries each resolved address in turn and returns the first socket that connects, or -1. The
// socket is still blocking here, so the outcome is known on return.
int connectTo(const std::string &host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo *a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0)
            closeFd(fd);
    }
    ::freeaddrinfo(found);
    return fd;
}

} // namespace

struct DelayLink::Worker {
    struct Connection {
        Flow up;   // client to server
        Flow down; // server to client
        // Starts true so that the client's first chunk counts as a round trip.
        bool serverSpoke = true; // the next chunk from the client begins a round trip
        ClientMessages sent;
        bool done() const
        {
            return (up.ended && up.held.empty()) || (down.ended && down.held.empty());
        }
    };
    // A list, because run() keeps pointers to connections and their flows while it appends newly
    // accepted ones; its elements do not move.
    std::list<Connection> connections;
    std::atomic<bool> stop{false};
    std::thread thread;
};

DelayLink::DelayLink(std::string host, int port, int delayMs)
    : m_host(std::move(host)), m_targetPort(port), m_delayMs(delayMs)
{
}

DelayLink::~DelayLink()
{
    if (m_worker) {
        // Set before the write, so that the thread woken from poll() finds it true. The join must
        // come before the descriptors are closed, as the thread uses them until then.
        m_worker->stop = true;
        const char c = 0;
        [[maybe_unused]] const auto w = ::write(m_wake[1], &c, 1);
        m_worker->thread.join();
        for (auto &c : m_worker->connections) {
            closeFd(c.up.from);
            closeFd(c.down.from);
        }
    }
    closeFd(m_listen);
    closeFd(m_wake[0]);
    closeFd(m_wake[1]);
}

std::vector<std::string> DelayLink::takeStatements()
{
    const std::lock_guard<std::mutex> hold(m_statementsMutex);
    return std::exchange(m_statements, {});
}

bool DelayLink::start(int listenPort)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(listenPort));
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 64) != 0 || ::pipe(m_wake) != 0) {
        m_error = std::string("cannot listen on 127.0.0.1:") + std::to_string(listenPort) + ": " + std::strerror(errno);
        closeFd(m_listen);
        return false;
    }
    // With port 0 the system picks the port, so the real one is read back from the socket.
    socklen_t length = sizeof address;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    nonBlocking(m_listen);
    // Must exist before the thread starts, since run() dereferences it at once.
    m_worker = std::make_unique<Worker>();
    m_worker->thread = std::thread([this] { run(); });
    return true;
}

void DelayLink::run()
{
    Worker &w = *m_worker;
    std::vector<pollfd> fds;
    struct Owner {
        Worker::Connection *connection;
        Flow *flow;
        short event; // the flow's descriptor read (POLLIN) or written (POLLOUT)
    };
    std::vector<Owner> owners;
    std::vector<char> buffer(1 << 16);
    while (!w.stop) {
        fds.clear();
        owners.clear();
        // These two entries come first in every pass, so owners[i] always belongs to fds[i + 2].
        fds.push_back({m_listen, POLLIN, 0});
        fds.push_back({m_wake[0], POLLIN, 0});
        const auto now = Clock::now();
        auto next = now + std::chrono::hours(1);
        for (auto &c : w.connections) {
            for (Flow *f : {&c.up, &c.down}) {
                // Leaving a full flow out of the poll set makes the sender wait through TCP's own
                // flow control. One read can overshoot the limit by up to 65535 bytes.
                if (!f->ended && f->heldBytes < MaxHeld) {
                    fds.push_back({f->from, POLLIN, 0});
                    owners.push_back({&c, f, POLLIN});
                }
                if (!f->held.empty()) {
                    // Writability is asked for only when a chunk is due; an idle socket is nearly
                    // always writable and would make the loop spin.
                    if (f->held.front().due <= now) {
                        fds.push_back({f->to, POLLOUT, 0});
                        owners.push_back({&c, f, POLLOUT});
                    } else {
                        next = std::min(next, f->held.front().due);
                    }
                }
            }
        }
        // Rounds down to whole milliseconds, so 12.7 ms left waits 12 and then polls with 0 until
        // the chunk is due.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
        ::poll(fds.data(), fds.size(), int(std::clamp<long long>(wait, 0, 1000)));
        if (w.stop)
            break;
        if (fds[0].revents & POLLIN) {
            // Takes all waiting clients; the listening socket is non-blocking, so accept() fails
            // once none is left.
            for (;;) {
                const int client = ::accept(m_listen, nullptr, nullptr);
                if (client < 0)
                    break;
                const int server = connectTo(m_host, m_targetPort);
                if (server < 0) {
                    ::close(client);
                    continue;
                }
                nonBlocking(client);
                nonBlocking(server);
                Worker::Connection c;
                c.up.from = c.down.to = client;
                c.up.to = c.down.from = server;
                w.connections.push_back(std::move(c));
                ++m_connections;
            }
        }
        for (std::size_t i = 0; i < owners.size(); ++i) {
            const pollfd &p = fds[i + 2];
            Flow *f = owners[i].flow;
            Worker::Connection &c = *owners[i].connection;
            // Hang-ups and errors are read as well, since read() is what reports the end or the
            // failure.
            if (owners[i].event == POLLIN && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::read(f->from, buffer.data(), buffer.size());
                if (n > 0) {
                    Chunk chunk;
                    chunk.due = Clock::now() + std::chrono::milliseconds(m_delayMs.load());
                    chunk.bytes.assign(buffer.data(), buffer.data() + n);
                    f->heldBytes += std::size_t(n);
                    f->held.push_back(std::move(chunk));
                    // A chunk from the client after the server has spoken
                    // begins a round trip.
                    if (f == &c.up) {
                        std::vector<std::string> texts;
                        c.sent.read(buffer.data(), std::size_t(n), m_recording, texts);
                        if (!texts.empty()) {
                            const std::lock_guard<std::mutex> hold(m_statementsMutex);
                            m_statements.insert(m_statements.end(), texts.begin(), texts.end());
                        }
                        // Client, client, server, client makes two round trips: the second chunk
                        // in a row from the client adds none.
                        if (c.serverSpoke)
                            ++m_roundTrips;
                        c.serverSpoke = false;
                    } else {
                        c.serverSpoke = true;
                    }
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    f->ended = true;
                }
            } else if (owners[i].event == POLLOUT && (p.revents & (POLLOUT | POLLHUP | POLLERR))) {
                while (!f->held.empty() && f->held.front().due <= Clock::now()) {
                    Chunk &chunk = f->held.front();
                    const ssize_t n = ::send(f->to, chunk.bytes.data() + chunk.sent, chunk.bytes.size() - chunk.sent,
                                             MSG_NOSIGNAL);
                    if (n < 0) {
                        if (errno == EAGAIN || errno == EINTR)
                            break;
                        f->held.clear(); // the other side is gone
                        f->heldBytes = 0;
                        f->ended = true;
                        // `chunk` refers into the queue just cleared, so it must not be used
                        // again.
                        break;
                    }
                    chunk.sent += std::size_t(n);
                    if (chunk.sent < chunk.bytes.size())
                        break;
                    f->heldBytes -= chunk.bytes.size();
                    f->held.pop_front();
                }
            }
        }
        // A connection either side has closed ends once what it sent is through.
        for (auto it = w.connections.begin(); it != w.connections.end();) {
            // Erased only after the loop over `owners`, whose pointers lead into this list.
            if (it->done()) {
                closeFd(it->up.from);
                closeFd(it->down.from);
                it = w.connections.erase(it);
            } else {
                ++it;
            }
        }
    }
}

} // namespace delaylink
