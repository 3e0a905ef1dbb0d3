// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <thread>

#include "tests/support/loopback_listener.h"

namespace vellumark::bench {

// A loopback server on a free port, on a thread of its own, that answers every connection like
// an update server handing out a file: it reads the three request lines, then sends "YES", the
// size line and `payload_size` raw bytes, and waits for the client to close. Stops when
// destroyed.
class PayloadServer {
public:
    explicit PayloadServer(std::int32_t payload_size);
    ~PayloadServer();
    PayloadServer(const PayloadServer&) = delete;
    PayloadServer& operator=(const PayloadServer&) = delete;

    std::uint16_t port() const { return listener_.port(); }
    // The reply lines sent before the payload.
    const std::string& header() const { return header_; }

private:
    void Run();
    void Serve(int fd);

    std::int32_t payload_size_;
    std::string header_;
    vellumark::testing_support::LoopbackListener listener_;
    std::thread thread_;
};

}  // namespace vellumark::bench
