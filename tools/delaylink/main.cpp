// ruvo_delay: a delayed link to a database server for measuring by hand.
//
//     ruvo_delay LISTEN_PORT SERVER_HOST SERVER_PORT DELAY_MS
//
// Connections to 127.0.0.1:LISTEN_PORT reach the server with each chunk
// held DELAY_MS milliseconds each way (a round trip of twice that). It runs
// until it is stopped (Ctrl-C, SIGTERM), then prints the round trips and
// connections it carried.
#include "tools/delaylink/DelayLink.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t stopped = 0;
void onSignal(int) { stopped = 1; }
} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s LISTEN_PORT SERVER_HOST SERVER_PORT DELAY_MS\n", argv[0]);
        return 2;
    }
    delaylink::DelayLink link(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (!link.start(std::atoi(argv[1]))) {
        std::fprintf(stderr, "%s\n", link.error().c_str());
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("127.0.0.1:%d -> %s:%s, %s ms each way\n", link.port(), argv[2], argv[3], argv[4]);
    std::fflush(stdout);
    while (!stopped)
        ::pause();
    std::printf("%llu round trips, %llu connections\n", static_cast<unsigned long long>(link.roundTrips()),
                static_cast<unsigned long long>(link.connections()));
    return 0;
}
