// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/publisher/slow_clients.h"

#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <string_view>
#include <vector>

namespace vellumark::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The bytes they trickle, the start of a real request.
constexpr std::string_view kTrickle = "VellumarkUpdate\r\nGETBUILD\r\nslow\r\n";
// Connections being opened at once, well within the server's listen queue.
constexpr int kOpeningAtOnce = 256;
// Least opening rate, per second. They open spread over one pause rather than all at once, so
// that their deadlines at the server, and their replacements, are spread as well: a burst of
// thousands would overflow the listen queue and leave many waiting for a SYN to be sent again.
constexpr double kLeastOpensPerSecond = 1000;

struct Client {
    int fd = -1;
    bool connected = false;
    std::size_t sent = 0;
    std::uint64_t generation = 0;  // tells its entries in the send queue from older ones
};

struct DueByte {
    Clock::time_point when;
    std::size_t index;
    std::uint64_t generation;
};

}  // namespace

SlowClients::SlowClients(std::uint16_t port, int count, std::chrono::milliseconds pause)
    : port_(port), count_(count), pause_(pause), thread_(&SlowClients::Run, this) {}

SlowClients::~SlowClients() {
    stop_ = true;
    thread_.join();
}

bool SlowClients::WaitUntilAllOpen(std::chrono::milliseconds wait) const {
    const Clock::time_point give_up = Clock::now() + wait;
    while (open_.load() < count_) {
        if (Clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void SlowClients::Run() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    std::vector<Client> clients(static_cast<std::size_t>(count_));
    std::deque<DueByte> due;  // in time order: every entry is "now + pause" when made
    std::vector<std::size_t> to_open;
    to_open.reserve(clients.size());
    for (std::size_t index = 0; index < clients.size(); ++index)
        to_open.push_back(index);
    int connecting = 0;
    const double opens_per_second =
        std::max(kLeastOpensPerSecond, count_ / std::chrono::duration<double>(pause_).count());
    const Clock::time_point started = Clock::now();
    std::uint64_t opened = 0;

    const auto open = [&](std::size_t index) {
        Client& client = clients[index];
        client = Client{-1, false, 0, client.generation + 1};
        client.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (client.fd < 0) return false;
        const int result =
            ::connect(client.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (result != 0 && errno != EINPROGRESS) {
            ::close(client.fd);
            client.fd = -1;
            return false;
        }
        epoll_event event{};
        event.events = EPOLLOUT | EPOLLIN | EPOLLRDHUP;
        event.data.u64 = index;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, client.fd, &event);
        ++connecting;
        return true;
    };
    const auto send_next = [&](std::size_t index) {
        Client& client = clients[index];
        if (client.sent < kTrickle.size() &&
            ::send(client.fd, kTrickle.data() + client.sent, 1, MSG_NOSIGNAL) == 1) {
            ++client.sent;
        }
        due.push_back({Clock::now() + pause_, index, client.generation});
    };
    const auto close_client = [&](std::size_t index, bool by_server) {
        Client& client = clients[index];
        if (client.fd < 0) return;
        ::close(client.fd);
        client.fd = -1;
        if (client.connected) {
            --open_;
            if (by_server) ++dropped_;
        } else {
            --connecting;
        }
        to_open.push_back(index);
    };

    std::array<epoll_event, 256> events;
    while (!stop_) {
        const double allowed =
            opens_per_second * std::chrono::duration<double>(Clock::now() - started).count();
        while (!to_open.empty() && connecting < kOpeningAtOnce &&
               static_cast<double>(opened) < allowed) {
            const std::size_t index = to_open.back();
            to_open.pop_back();
            if (!open(index)) {
                to_open.push_back(index);
                break;
            }
            ++opened;
        }
        const int count = ::epoll_wait(epoll, events.data(), events.size(), 5);
        for (int at = 0; at < count; ++at) {
            const std::size_t index = events[at].data.u64;
            Client& client = clients[index];
            if (client.fd < 0) continue;
            const std::uint32_t what = events[at].events;
            if ((what & (EPOLLERR | EPOLLHUP | EPOLLRDHUP | EPOLLIN)) != 0) {
                // The server sends nothing to a request that is not complete: this is its close.
                close_client(index, true);
                continue;
            }
            if (!client.connected && (what & EPOLLOUT) != 0) {
                client.connected = true;
                --connecting;
                ++open_;
                epoll_event event{};
                event.events = EPOLLIN | EPOLLRDHUP;
                event.data.u64 = index;
                ::epoll_ctl(epoll, EPOLL_CTL_MOD, client.fd, &event);
                send_next(index);
            }
        }
        const Clock::time_point now = Clock::now();
        while (!due.empty() && due.front().when <= now) {
            const DueByte byte = due.front();
            due.pop_front();
            const Client& client = clients[byte.index];
            if (client.fd >= 0 && client.generation == byte.generation) send_next(byte.index);
        }
    }
    for (std::size_t index = 0; index < clients.size(); ++index)
        close_client(index, false);
    ::close(epoll);
}

}  // namespace vellumark::bench
