// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Clients that ask for the installer and never read a byte of it: what it costs a server when
// thousands do, in the kernel's memory rather than its own. When the server ends one (a reset, or
// an orderly end after a "no file"), another takes its place, so that the count stays up for as
// long as they run.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace vellumark::bench {

class NonReadingDownloads {
public:
    // Starts opening `count` connections to 127.0.0.1:`port` on a thread of its own, each sending
    // `request` once connected and reading nothing after it.
    NonReadingDownloads(std::uint16_t port, int count, std::string request);
    ~NonReadingDownloads();  // stops and closes them all
    NonReadingDownloads(const NonReadingDownloads&) = delete;
    NonReadingDownloads& operator=(const NonReadingDownloads&) = delete;

    // Connections open now, their request sent and not yet ended by the server.
    int Open() const { return open_.load(); }
    // Connections the server has reset so far (each then replaced).
    std::uint64_t Reset() const { return reset_.load(); }
    // Connections the server has ended in order so far (each then replaced).
    std::uint64_t Closed() const { return closed_.load(); }
    // Waits until all are open; false when that did not happen within `wait`.
    bool WaitUntilAllOpen(std::chrono::milliseconds wait) const;

private:
    void Run();

    const std::uint16_t port_;
    const int count_;
    const std::string request_;
    std::atomic<int> open_{0};
    std::atomic<std::uint64_t> reset_{0};
    std::atomic<std::uint64_t> closed_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The kernel's TCP figures of /proc/net/sockstat: the memory its sockets hold (all of them, on
// this machine, both ends of loopback connections included) and the sockets no process holds.
struct KernelTcpMemory {
    long long bytes = -1;  // -1 when unknown
    long long orphans = -1;
};
KernelTcpMemory ReadKernelTcpMemory();

}  // namespace vellumark::bench
