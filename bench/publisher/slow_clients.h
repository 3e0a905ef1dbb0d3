// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Slow clients: connections that send their request one byte every few seconds and never
// finish it. When the server drops one, another takes its place at once, so that the count
// stays up for as long as they run.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace vellumark::bench {

class SlowClients {
public:
    // Starts opening `count` connections to 127.0.0.1:`port` on a thread of its own, each
    // sending one byte every `pause`.
    SlowClients(std::uint16_t port, int count, std::chrono::milliseconds pause);
    ~SlowClients();  // stops and closes them all
    SlowClients(const SlowClients&) = delete;
    SlowClients& operator=(const SlowClients&) = delete;

    // Connections open now (connected, and not yet closed by the server).
    int Open() const { return open_.load(); }
    // Connections the server has closed so far (each then replaced).
    std::uint64_t Dropped() const { return dropped_.load(); }
    // Waits until all are open; false when that did not happen within `wait`.
    bool WaitUntilAllOpen(std::chrono::milliseconds wait) const;

private:
    void Run();

    const std::uint16_t port_;
    const int count_;
    const std::chrono::milliseconds pause_;
    std::atomic<int> open_{0};
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace vellumark::bench
