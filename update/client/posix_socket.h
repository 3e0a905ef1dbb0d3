#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "update/client/socket.h"

namespace vellumark::update {

// A connected TCP socket on a POSIX file descriptor.
class PosixSocket final : public Socket {
public:
    // Resolves `host` to an IPv4 address (dotted decimal text is used as it is) and connects to
    // `port` with no time-out of its own; nullptr when it cannot.
    static std::unique_ptr<Socket> Connect(std::string_view host, std::uint16_t port);

    // Takes ownership of the connected descriptor `fd`.
    explicit PosixSocket(int fd);
    ~PosixSocket() override;
    PosixSocket(const PosixSocket&) = delete;
    PosixSocket& operator=(const PosixSocket&) = delete;

    bool SendAll(std::string_view bytes) override;
    ReceiveResult Receive(std::span<char> buffer, std::chrono::milliseconds timeout) override;
    void Close() override;

private:
    int fd_;
};

}  // namespace vellumark::update
