// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The connection to the update server as the client sees it. The client reaches the network only
// through this interface, so that tests can put a socket in its place that fails on purpose.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace vellumark::update {

enum class ReceiveStatus {
    kReceived,  // at least one byte arrived
    kTimedOut,  // the whole wait passed without a byte
    kClosed,    // the server closed the connection; nothing more will arrive
    kBroken,    // the connection failed (reset, or any other error), or the wait was cancelled
};

struct ReceiveResult {
    ReceiveStatus status = ReceiveStatus::kBroken;
    std::size_t count = 0;  // bytes stored, when status is kReceived
};

class Socket {
public:
    virtual ~Socket() = default;

    // Sends all of `bytes` in one go; false when the connection is broken.
    virtual bool SendAll(std::string_view bytes) = 0;
    // Waits at most `timeout` for incoming bytes and stores up to buffer.size() (not 0) of them.
    virtual ReceiveResult Receive(std::span<char> buffer, std::chrono::milliseconds timeout) = 0;
    // Closes the connection; the socket is unusable afterwards. Closing twice is harmless.
    virtual void Close() = 0;
};

class CancelSignal;

// What bounds a connection beyond the server's own pauses.
struct ConnectLimits {
    // Longest the whole connection attempt may take, over every address the host has.
    std::chrono::milliseconds timeout{10'000};
    // Ends the attempt, and every later wait of the connection, once triggered; may be null.
    const CancelSignal* cancel = nullptr;
};

// Connects to `port` on `host`; nullptr when the host does not resolve, the connection fails,
// the limits' time-out passes or the attempt is cancelled.
using OpenSocket = std::function<std::unique_ptr<Socket>(std::string_view host, std::uint16_t port,
                                                         const ConnectLimits& limits)>;

}  // namespace vellumark::update
