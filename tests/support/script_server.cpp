#include "tests/support/script_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

namespace vellumark::update::testing_support {
namespace {

// Guard against a client that never finishes its part, so that a faulty client fails its test
// instead of hanging it.
constexpr std::chrono::milliseconds kClientGuard{20'000};

// Binds a TCP socket to 127.0.0.1 on `port`, or a free port when it is 0; returns the descriptor
// and stores the port.
int BindLoopback(std::uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket() failed");
    const int reuse = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t size = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close(fd);
        throw std::runtime_error("cannot bind a loopback port");
    }
    port = ntohs(address.sin_port);
    return fd;
}

std::size_t CountRequestLines(const std::string& received) {
    std::size_t lines = 0;
    for (std::size_t at = received.find("\r\n"); at != std::string::npos;
         at = received.find("\r\n", at + 2)) {
        ++lines;
    }
    return lines;
}

}  // namespace

ServerStep Send(std::string bytes) {
    return {ServerStep::Kind::kSend, std::move(bytes), {}};
}

ServerStep Pause(std::chrono::milliseconds pause) {
    return {ServerStep::Kind::kPause, {}, pause};
}

ServerStep CloseConnection() {
    return {ServerStep::Kind::kClose, {}, {}};
}

ServerStep Flood(std::string bytes) {
    return {ServerStep::Kind::kFlood, std::move(bytes), {}};
}

ScriptServer::ScriptServer(std::vector<ServerScript> scripts, std::uint16_t port)
    : scripts_(std::move(scripts)), port_(port) {
    listen_fd_ = BindLoopback(port_);
    if (listen(listen_fd_, 16) != 0 || fcntl(listen_fd_, F_SETFL, O_NONBLOCK) != 0 ||
        pipe2(stop_pipe_, O_CLOEXEC) != 0) {
        close(listen_fd_);
        throw std::runtime_error("cannot listen");
    }
    thread_ = std::thread(&ScriptServer::Run, this);
}

ScriptServer::~ScriptServer() {
    const char stop = 's';
    [[maybe_unused]] const ssize_t ignored = write(stop_pipe_[1], &stop, 1);
    thread_.join();
    close(listen_fd_);
    close(stop_pipe_[0]);
    close(stop_pipe_[1]);
}

std::string ScriptServer::Received(std::size_t index) {
    std::unique_lock lock(mutex_);
    if (!served_.wait_for(lock, kClientGuard, [&] { return received_.size() > index; })) {
        throw std::runtime_error("the connection was never served to its end");
    }
    return received_[index];
}

bool ScriptServer::WaitReadable(int fd, std::chrono::milliseconds wait) {
    pollfd waiting[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    while (poll(waiting, 2, static_cast<int>(wait.count())) < 0) {
        if (errno != EINTR) return false;
    }
    return (waiting[1].revents & POLLIN) == 0;
}

void ScriptServer::Run() {
    for (const ServerScript& script : scripts_) {
        int fd = -1;
        while (fd < 0) {
            if (!WaitReadable(listen_fd_, kClientGuard)) return;
            fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0 && errno != EAGAIN && errno != EINTR) return;
        }
        // A flood or a long send must end even when a faulty client never reads nor closes.
        const timeval send_guard{static_cast<time_t>(kClientGuard.count() / 1000), 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_guard, sizeof send_guard);
        std::string received = Serve(fd, script);
        std::lock_guard lock(mutex_);
        received_.push_back(std::move(received));
        served_.notify_all();
    }
}

std::string ScriptServer::Serve(int fd, const ServerScript& script) {
    std::string received;
    char chunk[4096];
    // Receives what arrives before `deadline`; false once the client has closed, the deadline
    // has passed or the server stops.
    auto receive = [&](std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !WaitReadable(fd, left)) return false;
            const ssize_t count = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (count > 0) {
                received.append(chunk, static_cast<std::size_t>(count));
                return true;
            }
            if (count == 0 || (errno != EAGAIN && errno != EINTR)) return false;
        }
    };
    const auto give_up = std::chrono::steady_clock::now() + kClientGuard;

    while (CountRequestLines(received) < 3 && receive(give_up)) {
    }
    for (const ServerStep& step : script) {
        switch (step.kind) {
            case ServerStep::Kind::kSend:
                send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL);
                break;
            case ServerStep::Kind::kPause:
                if (!WaitReadable(stop_pipe_[0], step.pause)) {
                    close(fd);
                    return received;
                }
                break;
            case ServerStep::Kind::kClose:
                close(fd);
                return received;
            case ServerStep::Kind::kFlood:
                while (send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL) >= 0) {
                }
                break;
        }
    }
    // Silent until the client closes, recording anything more it sends.
    const auto closing_guard = std::chrono::steady_clock::now() + kClientGuard;
    while (receive(closing_guard)) {
    }
    close(fd);
    return received;
}

RefusingPort::RefusingPort() {
    fd_ = BindLoopback(port_);  // bound, never listening: connections to it are refused
}

RefusingPort::~RefusingPort() {
    close(fd_);
}

}  // namespace vellumark::update::testing_support
