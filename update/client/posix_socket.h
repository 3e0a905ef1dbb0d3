// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <netdb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "update/client/socket.h"

namespace vellumark::update {

// A connected TCP socket on a POSIX file descriptor.
class PosixSocket final : public Socket {
public:
    // How a host's addresses are found: getaddrinfo's contract. Tests put a slow one here.
    using Resolver = std::function<int(const char* host, const char* service, const addrinfo* hints,
                                       addrinfo** found)>;

    // Resolves `host` (a name, or IPv4 or IPv6 address text) and tries each of its addresses, of
    // either family, in the resolver's order until one accepts, all within the limits' time-out;
    // nullptr when none does in time or the attempt is cancelled. A resolver that is still busy
    // then is left to finish on its own thread.
    static std::unique_ptr<Socket> Connect(std::string_view host, std::uint16_t port,
                                           const ConnectLimits& limits);
    // The same with addresses found by `resolver`.
    static std::unique_ptr<Socket> ConnectWith(std::string_view host, std::uint16_t port,
                                               const ConnectLimits& limits,
                                               const Resolver& resolver);

    // Takes ownership of the connected descriptor `fd`; waits end early once `cancel` (may be
    // null) is triggered.
    explicit PosixSocket(int fd, const CancelSignal* cancel = nullptr);
    ~PosixSocket() override;
    PosixSocket(const PosixSocket&) = delete;
    PosixSocket& operator=(const PosixSocket&) = delete;

    bool SendAll(std::string_view bytes) override;
    ReceiveResult Receive(std::span<char> buffer, std::chrono::milliseconds timeout) override;
    void Close() override;

private:
    int fd_;
    const CancelSignal* cancel_;
};

}  // namespace vellumark::update
