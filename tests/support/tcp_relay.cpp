// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/tcp_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

#include "core/write_all.h"

namespace vellumark::testing_support {
namespace {

// Passes TCP connections on to a server on loopback and disturbs them on request. One thread
// accepts, and each connection gets a thread in Copy, which asks Misbehaviour in every round how
// to behave and moves bytes both ways. The fault and its count of uses are guarded by
// fault_mutex_, the list of threads by threads_mutex_. Stopping the listener ends the accepting
// thread and tells the copying threads to leave their loops.
constexpr int kPollMilliseconds = 50;
constexpr std::size_t kChunk = std::size_t{64} * 1024;

int ConnectLoopback(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads at most `limit` bytes from `from` and writes them to `to`; the count moved, 0 once
// `from` closed or either side failed.
std::size_t Forward(int from, int to, std::size_t limit, std::atomic<std::uint64_t>& count) {
    std::array<char, kChunk> buffer{};
    ssize_t got = -1;
    do {
        // `limit` must be above zero: a read of 0 bytes returns 0, which would look like a closed
        // connection.
        got = read(from, buffer.data(), std::min(limit, buffer.size()));
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return 0;
    if (!WriteAll(to, std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return 0;
    // Counts only after the whole write succeeded, so the totals leave out bytes that were read
    // but not passed on.
    count += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
}

}  // namespace

// The thread may run before the constructor returns, so the members it uses must be declared ahead
// of acceptor_.
TcpRelay::TcpRelay(std::uint16_t server_port)
    : server_port_(server_port), acceptor_([this] { AcceptLoop(); }) {}

TcpRelay::~TcpRelay() {
    listener_.Stop();
    // The acceptor is joined first: after that nothing adds to copies_, and holding the lock
    // during the joins below cannot block it.
    acceptor_.join();
    const std::lock_guard<std::mutex> lock(threads_mutex_);
    for (std::thread& copy : copies_)
        copy.join();
}

void TcpRelay::SetFault(const RelayFault& fault) {
    const std::lock_guard<std::mutex> lock(fault_mutex_);
    fault_ = fault;
    // The new fault gets its full number of uses. A connection that already misbehaves takes up
    // the new kind in its next round, so kNone heals it.
    fired_ = 0;
}

void TcpRelay::ResetCounts() {
    to_server_ = 0;
    to_client_ = 0;
}

// A connection uses up one of the fault's times and then keeps to the current kind. With
// after_bytes 1000 and times 1, a connection is normal at 999 bytes and fires at 1000; a second
// one that gets there stays normal, as fired_ is already 1.
RelayFault::Kind TcpRelay::Misbehaviour(std::uint64_t carried, bool& fired_here) {
    if (fired_here) {
        const std::lock_guard<std::mutex> lock(fault_mutex_);
        return fault_.kind;
    }
    const std::lock_guard<std::mutex> lock(fault_mutex_);
    if (fault_.kind == RelayFault::Kind::kNone || carried < fault_.after_bytes ||
        fired_ >= fault_.times) {
        return RelayFault::Kind::kNone;
    }
    ++fired_;
    fired_here = true;
    return fault_.kind;
}

void TcpRelay::AcceptLoop() {
    for (;;) {
        const int client = listener_.Accept();
        if (client < 0) return;
        const int server = ConnectLoopback(server_port_);
        if (server < 0) {
            // The client sees its connection close, and the relay goes on accepting others.
            close(client);
            continue;
        }
        const std::lock_guard<std::mutex> lock(threads_mutex_);
        copies_.emplace_back([this, client, server] { Copy(client, server); });
    }
}

void TcpRelay::Copy(int client, int server) {
    std::uint64_t carried = 0;  // towards the server, on this connection
    bool fired_here = false;
    auto drip_started = std::chrono::steady_clock::now();
    std::uint64_t dripped = 0;
    for (;;) {
        if (!listener_.Pause(std::chrono::milliseconds(0))) break;  // the relay is stopping
        const RelayFault::Kind fault = Misbehaviour(carried, fired_here);
        if (fault == RelayFault::Kind::kDrop) break;
        std::size_t allowed = kChunk;
        if (fault == RelayFault::Kind::kDrip) {
            // The clock restarts until the first dripped byte has moved, so idle time before it
            // builds up no allowance.
            if (dripped == 0) drip_started = std::chrono::steady_clock::now();
            std::uint64_t rate = 0;
            {
                const std::lock_guard<std::mutex> lock(fault_mutex_);
                rate = fault_.drip_bytes_per_second;
            }
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - drip_started)
                    .count();
            // The extra 1 lets the first byte through when hardly any time has passed; without it
            // dripped could stay 0 and the clock keep restarting. At 1000 bytes a second, 0.25
            // seconds give 251 due; with 200 dripped, 51 are allowed.
            const auto due = static_cast<std::uint64_t>(seconds * static_cast<double>(rate)) + 1;
            allowed = due > dripped
                          ? static_cast<std::size_t>(std::min<std::uint64_t>(due - dripped, kChunk))
                          : 0;
        }
        // A stalled connection reads nothing more, so the sender's window fills as it would
        // behind a server that stopped; only its closing is still noticed.
        const bool stalled = fault == RelayFault::Kind::kStall;
        // With nothing allowed, POLLIN is left out: waiting data would make poll return at once,
        // over and over, and Forward would be called with a limit of 0.
        const short client_events = stalled || allowed == 0 ? POLLRDHUP : POLLIN;
        const short server_events = stalled ? POLLRDHUP : POLLIN;
        std::array<pollfd, 2> fds{{{client, client_events, 0}, {server, server_events, 0}}};
        // The timeout brings an idle connection round every 50 milliseconds, to notice a stop, a
        // new fault or a fresh allowance.
        if (poll(fds.data(), fds.size(), kPollMilliseconds) < 0 && errno != EINTR) break;
        constexpr short kClosed = POLLRDHUP | POLLHUP | POLLERR;
        if (stalled && ((fds[0].revents | fds[1].revents) & kClosed) != 0) break;
        // Data is looked at before a hang-up, so bytes that arrived ahead of the closing are still
        // passed on.
        if ((fds[0].revents & POLLIN) != 0) {
            const std::size_t moved = Forward(client, server, allowed, to_server_);
            if (moved == 0) break;
            carried += moved;
            if (fault == RelayFault::Kind::kDrip) dripped += moved;
        } else if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
            break;
        }
        // Replies move in full chunks even during a drip; only the way to the server is slowed.
        if (!stalled && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
            Forward(server, client, kChunk, to_client_) == 0) {
            break;
        }
    }
    // Every break leads here, so the end of one side closes both.
    close(client);
    close(server);
}

}  // namespace vellumark::testing_support
