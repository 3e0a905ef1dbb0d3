// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/publisher/non_reading_downloads.h"

#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace vellumark::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Connections being opened at once, well within the server's listen queue, and the rate at
// which they are opened, so that a burst does not overflow it: enough to keep thousands open
// when the server answers most of them "no file for now" after a few seconds.
constexpr int kOpeningAtOnce = 256;
// The allowance is cumulative from the thread's start: after 0.1 s, 250 opens are allowed in
// total.
constexpr double kOpensPerSecond = 2500;

// One slot, reused for each replacement. With fd -1 it is free, with an fd but not connected it
// counts in `connecting`, and once connected it counts in open_.
struct Client {
    int fd = -1;
    bool connected = false;
};

}  // namespace

// thread_ is the last member declared, so the other fields are ready when Run starts using them.
NonReadingDownloads::NonReadingDownloads(std::uint16_t port, int count, std::string request)
    : port_(port),
      count_(count),
      request_(std::move(request)),
      thread_(&NonReadingDownloads::Run, this) {}

// Run sees the flag after at most one short epoll wait, then closes the sockets itself; the join
// keeps the members alive until it has finished.
NonReadingDownloads::~NonReadingDownloads() {
    stop_ = true;
    thread_.join();
}

// Polls every 20 ms, so a true result only says the full count was seen once; the server may end
// some right after.
bool NonReadingDownloads::WaitUntilAllOpen(std::chrono::milliseconds wait) const {
    const Clock::time_point give_up = Clock::now() + wait;
    while (open_.load() < count_) {
        if (Clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void NonReadingDownloads::Run() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    std::vector<Client> clients(static_cast<std::size_t>(count_));
    std::vector<std::size_t> to_open;
    to_open.reserve(clients.size());
    for (std::size_t index = 0; index < clients.size(); ++index)
        to_open.push_back(index);
    int connecting = 0;
    std::uint64_t opened = 0;
    const Clock::time_point started = Clock::now();

    const auto open = [&](std::size_t index) {
        Client& client = clients[index];
        client = Client{};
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
        event.events = EPOLLOUT;
        event.data.u64 = index;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, client.fd, &event);
        ++connecting;
        return true;
    };
    // Closing with the reply unread resets the connection, so nothing of it lingers here.
    const auto close_client = [&](std::size_t index) {
        Client& client = clients[index];
        if (client.fd < 0) return;
        ::close(client.fd);
        client.fd = -1;
        if (client.connected) {
            --open_;
        } else {
            --connecting;
        }
        to_open.push_back(index);
    };

    std::array<epoll_event, 256> events;
    while (!stop_) {
        const double allowed =
            kOpensPerSecond * std::chrono::duration<double>(Clock::now() - started).count();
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
            if (!client.connected) {
                if ((what & (EPOLLERR | EPOLLHUP)) != 0) {
                    close_client(index);
                    continue;
                }
                client.connected = true;
                --connecting;
                ++open_;
                ::send(client.fd, request_.data(), request_.size(), MSG_NOSIGNAL);
                // Told only when the server ends it: never when bytes arrive, as none are read.
                epoll_event event{};
                event.events = EPOLLRDHUP;
                event.data.u64 = index;
                ::epoll_ctl(epoll, EPOLL_CTL_MOD, client.fd, &event);
                continue;
            }
            if ((what & EPOLLERR) != 0) {
                ++reset_;
            } else {
                ++closed_;
            }
            close_client(index);
        }
    }
    for (std::size_t index = 0; index < clients.size(); ++index)
        close_client(index);
    ::close(epoll);
}

// Both figures stay -1 when the file cannot be opened or has no TCP line.
KernelTcpMemory ReadKernelTcpMemory() {
    std::ifstream sockstat("/proc/net/sockstat");
    std::string line;
    KernelTcpMemory memory;
    while (std::getline(sockstat, line)) {
        if (!line.starts_with("TCP:")) continue;
        // "TCP: inuse 8 orphan 0 tw 0 alloc 8 mem 385"
        std::istringstream fields(line.substr(4));
        std::string name;
        long long value = 0;
        while (fields >> name >> value) {
            if (name == "orphan") memory.orphans = value;
            // The kernel counts this in pages: with 4 KiB pages, "mem 385" gives 385 * 4096 =
            // 1,576,960 bytes.
            if (name == "mem") memory.bytes = value * ::sysconf(_SC_PAGESIZE);
        }
    }
    return memory;
}

}  // namespace vellumark::bench
