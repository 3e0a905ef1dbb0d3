// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace vellumark::testing_support {

// Opens a TCP socket on the loopback address and builds a stoppable accept loop on it. The
// constructor binds, listens and creates a pipe; Accept and Pause both go through WaitReadable,
// which polls a descriptor together with the pipe's read end. Stop writes one byte that is never
// read back, so the pipe stays readable and later waits end at once too.
int BindLoopback(LoopbackFamily family, std::uint16_t& port) {
    const int domain = family == LoopbackFamily::kIPv4 ? AF_INET : AF_INET6;
    const int fd = socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket() failed");
    const int reuse = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_storage storage{};
    socklen_t size = 0;
    if (family == LoopbackFamily::kIPv4) {
        auto* address = reinterpret_cast<sockaddr_in*>(&storage);
        address->sin_family = AF_INET;
        address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address->sin_port = htons(port);
        size = sizeof *address;
    } else {
        auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
        address->sin6_family = AF_INET6;
        address->sin6_addr = in6addr_loopback;
        address->sin6_port = htons(port);
        size = sizeof *address;
    }
    auto* generic = reinterpret_cast<sockaddr*>(&storage);
    // getsockname must follow bind, as only then has the kernel replaced port 0 by a real one. It
    // overwrites storage with the bound address, from which the port is read back below.
    if (bind(fd, generic, size) != 0 || getsockname(fd, generic, &size) != 0) {
        close(fd);
        throw std::runtime_error("cannot bind a loopback port");
    }
    port = ntohs(family == LoopbackFamily::kIPv4
                     ? reinterpret_cast<sockaddr_in*>(&storage)->sin_port
                     : reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
    return fd;
}

LoopbackListener::LoopbackListener(LoopbackFamily family, std::uint16_t port) : port_(port) {
    listen_fd_ = BindLoopback(family, port_);
    // Non-blocking because a connection may vanish between poll and accept4; a blocking accept4
    // would then hang where Stop cannot reach it.
    if (listen(listen_fd_, 16) != 0 || fcntl(listen_fd_, F_SETFL, O_NONBLOCK) != 0 ||
        pipe2(stop_pipe_, O_CLOEXEC) != 0) {
        close(listen_fd_);
        throw std::runtime_error("cannot listen on loopback");
    }
}

LoopbackListener::~LoopbackListener() {
    close(listen_fd_);
    close(stop_pipe_[0]);
    close(stop_pipe_[1]);
}

int LoopbackListener::Accept() const {
    for (;;) {
        // A timeout also returns true: after an idle hour accept4 reports EAGAIN and the loop
        // waits again. One hour is 3,600,000 ms, which fits poll's int.
        if (!WaitReadable(listen_fd_, std::chrono::hours(1))) return -1;
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) return fd;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) {
            return -1;
        }
    }
}

bool LoopbackListener::WaitReadable(int fd, std::chrono::milliseconds wait) const {
    pollfd waiting[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    while (poll(waiting, 2, static_cast<int>(wait.count())) < 0) {
        if (errno != EINTR) return false;
    }
    return (waiting[1].revents & POLLIN) == 0;
}

bool LoopbackListener::Pause(std::chrono::milliseconds wait) const {
    // With the pipe in both slots, no other descriptor can cut the wait short.
    return WaitReadable(stop_pipe_[0], wait);
}

void LoopbackListener::Stop() {
    const char stop = 's';
    [[maybe_unused]] const ssize_t ignored = write(stop_pipe_[1], &stop, 1);
}

}  // namespace vellumark::testing_support
