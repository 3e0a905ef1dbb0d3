// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/client/posix_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "update/client/cancel_signal.h"

namespace vellumark::update {
namespace {

using Clock = std::chrono::steady_clock;

int PollTimeout(Clock::duration left) {
    // Round up: a wait must never end before its time.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::clamp<decltype(milliseconds)>(milliseconds, 0, INT_MAX));
}

enum class Wait { kReady, kTimedOut, kCancelled, kFailed };

// Waits until `fd` shows `events`, `deadline` passes or `cancel` is triggered.
Wait WaitFor(int fd, short events, Clock::time_point deadline, const CancelSignal* cancel) {
    for (;;) {
        if (cancel != nullptr && cancel->Triggered()) return Wait::kCancelled;
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return Wait::kTimedOut;
        pollfd waiting[2] = {{fd, events, 0}, {cancel ? cancel->WaitDescriptor() : -1, POLLIN, 0}};
        const int ready = poll(waiting, 2, PollTimeout(left));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return Wait::kFailed;
        }
        if (waiting[1].revents != 0) return Wait::kCancelled;
        if (waiting[0].revents != 0) return Wait::kReady;
    }
}

// A connected descriptor for `entry`, or -1 when it refuses, fails or `deadline` passes first.
int ConnectTo(const addrinfo& entry, Clock::time_point deadline, const CancelSignal* cancel) {
    const int fd = socket(entry.ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    bool connected = connect(fd, entry.ai_addr, entry.ai_addrlen) == 0;
    if (!connected && (errno == EINPROGRESS || errno == EINTR) &&
        WaitFor(fd, POLLOUT, deadline, cancel) == Wait::kReady) {
        int error = 0;
        socklen_t error_size = sizeof error;
        connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &error_size) == 0 && error == 0;
    }
    // Blocking again: sends are small and whole; receives poll and do not block.
    if (connected && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) return fd;
    close(fd);
    return -1;
}

// One name lookup, shared by the caller and the thread that runs it: whichever of the two
// finishes last frees the result.
struct Lookup {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;  // the caller stopped waiting
    int status = EAI_FAIL;
    addrinfo* found = nullptr;
};

// The addresses of `host`, or null; waits no longer than `deadline` and ends early when `cancel`
// is triggered. The lookup runs on a thread of its own, since getaddrinfo itself cannot be
// interrupted and a resolver may take its own time-outs several times over.
addrinfo* Resolve(const PosixSocket::Resolver& resolver, const std::string& host,
                  const std::string& service, Clock::time_point deadline,
                  const CancelSignal* cancel) {
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, resolver, host, service] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const int status = resolver(host.c_str(), service.c_str(), &hints, &found);
        std::lock_guard lock(lookup->mutex);
        if (lookup->abandoned) {
            if (status == 0) freeaddrinfo(found);
            return;
        }
        lookup->status = status;
        lookup->found = status == 0 ? found : nullptr;
        lookup->done = true;
        lookup->finished.notify_all();
    }).detach();

    std::unique_lock lock(lookup->mutex);
    // The cancel signal has no condition variable: look at it every few milliseconds.
    constexpr auto kCancelCheck = std::chrono::milliseconds(20);
    while (!lookup->done && Clock::now() < deadline && (cancel == nullptr || !cancel->Triggered()))
        lookup->finished.wait_for(lock,
                                  std::min<Clock::duration>(kCancelCheck, deadline - Clock::now()));
    if (!lookup->done) {
        lookup->abandoned = true;
        return nullptr;
    }
    return lookup->found;
}

}  // namespace

std::unique_ptr<Socket> PosixSocket::Connect(std::string_view host, std::uint16_t port,
                                             const ConnectLimits& limits) {
    return ConnectWith(host, port, limits, &getaddrinfo);
}

std::unique_ptr<Socket> PosixSocket::ConnectWith(std::string_view host, std::uint16_t port,
                                                 const ConnectLimits& limits,
                                                 const Resolver& resolver) {
    // An empty name would resolve to this machine, and a NUL would silently cut the name short.
    if (host.empty() || host.find('\0') != std::string_view::npos) return nullptr;
    const Clock::time_point deadline = Clock::now() + limits.timeout;
    addrinfo* found =
        Resolve(resolver, std::string(host), std::to_string(port), deadline, limits.cancel);
    if (found == nullptr) return nullptr;
    int fd = -1;
    for (const addrinfo* entry = found; entry != nullptr && fd < 0; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
        if (Clock::now() >= deadline) break;
        if (limits.cancel != nullptr && limits.cancel->Triggered()) break;
        fd = ConnectTo(*entry, deadline, limits.cancel);
    }
    freeaddrinfo(found);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixSocket>(fd, limits.cancel);
}

PosixSocket::PosixSocket(int fd, const CancelSignal* cancel) : fd_(fd), cancel_(cancel) {}

PosixSocket::~PosixSocket() {
    Close();
}

bool PosixSocket::SendAll(std::string_view bytes) {
    while (!bytes.empty()) {
        if (fd_ < 0 || (cancel_ != nullptr && cancel_->Triggered())) return false;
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
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (cancel_ != nullptr && cancel_->Triggered()) return {ReceiveStatus::kBroken, 0};
        const ssize_t received = recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (received > 0) return {ReceiveStatus::kReceived, static_cast<std::size_t>(received)};
        if (received == 0) return {ReceiveStatus::kClosed, 0};
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return {ReceiveStatus::kBroken, 0};
        }
        switch (WaitFor(fd_, POLLIN, deadline, cancel_)) {
            case Wait::kReady:
                break;
            case Wait::kTimedOut:
                return {ReceiveStatus::kTimedOut, 0};
            case Wait::kCancelled:
            case Wait::kFailed:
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
