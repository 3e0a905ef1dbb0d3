// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>

namespace vellumark::testing_support {

enum class LoopbackFamily { kIPv4, kIPv6 };

// Binds a TCP socket to the loopback address of `family` (127.0.0.1 or ::1) on `port`, or a
// free port when it is 0, without listening; returns the descriptor and stores the port. Throws
// when it cannot.
int BindLoopback(LoopbackFamily family, std::uint16_t& port);

// The skeleton of a test server: a listening loopback socket and a stop switch that ends every
// wait of the server's thread, so the server can be stopped from its owner's thread at any time.
class LoopbackListener {
public:
    explicit LoopbackListener(LoopbackFamily family = LoopbackFamily::kIPv4,
                              std::uint16_t port = 0);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const { return port_; }

    // The next connection (a blocking descriptor), waiting as long as it takes; -1 once stopped.
    int Accept() const;
    // Waits up to `wait` for `fd` to become readable; false only once stopped.
    bool WaitReadable(int fd, std::chrono::milliseconds wait) const;
    // Does nothing for `wait`; false when stopped meanwhile.
    bool Pause(std::chrono::milliseconds wait) const;
    // Ends every wait, now and later; from any thread.
    void Stop();

private:
    int listen_fd_ = -1;
    int stop_pipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
};

}  // namespace vellumark::testing_support
