#include "update/client/posix_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>

namespace vellumark::update {
namespace {

// Finishes a connect() that a signal interrupted: the attempt goes on in the kernel, so wait for
// it to end and fetch its result.
bool FinishInterruptedConnect(int fd) {
    pollfd waiting{fd, POLLOUT, 0};
    while (poll(&waiting, 1, -1) < 0) {
        if (errno != EINTR) return false;
    }
    int error = 0;
    socklen_t error_size = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &error_size) == 0 && error == 0;
}

// A connected descriptor for `address`, or -1.
int ConnectTo(const sockaddr_in& address) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const auto* generic = reinterpret_cast<const sockaddr*>(&address);
    if (connect(fd, generic, sizeof address) == 0) return fd;
    if (errno == EINTR && FinishInterruptedConnect(fd)) return fd;
    close(fd);
    return -1;
}

int PollTimeout(std::chrono::steady_clock::duration left) {
    // Round up: a wait must never end before its time.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::clamp<decltype(milliseconds)>(milliseconds, 0, INT_MAX));
}

}  // namespace

std::unique_ptr<Socket> PosixSocket::Connect(std::string_view host, std::uint16_t port) {
    // An empty name would resolve to this machine, and a NUL would silently cut the name short.
    if (host.empty() || host.find('\0') != std::string_view::npos) return nullptr;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(std::string(host).c_str(), nullptr, &hints, &found) != 0) return nullptr;
    int fd = -1;
    for (const addrinfo* entry = found; entry != nullptr && fd < 0; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in)) continue;
        sockaddr_in address = *reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        address.sin_port = htons(port);
        fd = ConnectTo(address);
    }
    freeaddrinfo(found);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixSocket>(fd);
}

PosixSocket::PosixSocket(int fd) : fd_(fd) {}

PosixSocket::~PosixSocket() {
    Close();
}

bool PosixSocket::SendAll(std::string_view bytes) {
    while (!bytes.empty()) {
        if (fd_ < 0) return false;
        // MSG_NOSIGNAL: a server that has gone away must give an error, not kill the program
        // with SIGPIPE.
        const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

ReceiveResult PosixSocket::Receive(std::span<char> buffer, std::chrono::milliseconds timeout) {
    if (fd_ < 0) return {ReceiveStatus::kBroken, 0};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const ssize_t received = recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (received > 0) return {ReceiveStatus::kReceived, static_cast<std::size_t>(received)};
        if (received == 0) return {ReceiveStatus::kClosed, 0};
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return {ReceiveStatus::kBroken, 0};
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return {ReceiveStatus::kTimedOut, 0};
        }
        pollfd waiting{fd_, POLLIN, 0};
        if (poll(&waiting, 1, PollTimeout(left)) < 0 && errno != EINTR) {
            return {ReceiveStatus::kBroken, 0};
        }
    }
}

void PosixSocket::Close() {
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
}

}  // namespace vellumark::update
