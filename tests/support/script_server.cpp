// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/script_server.h"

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

// Counts line ends, so a line still arriving is left out: "A\r\nB\r\nC" gives 2. An empty line
// counts as well.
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

ScriptServer::ScriptServer(std::vector<ServerScript> scripts, std::uint16_t port,
                           vellumark::testing_support::LoopbackFamily family)
    : scripts_(std::move(scripts)), listener_(family, port) {
    // Run uses the listener, the mutex and the lists at once, so the thread starts only after all
    // of them are constructed.
    thread_ = std::thread(&ScriptServer::Run, this);
}

ScriptServer::~ScriptServer() {
    // Stop must come before join: Run may be waiting in the listener for a client that never
    // comes, and join would then wait with it.
    listener_.Stop();
    thread_.join();
}

std::string ScriptServer::Received(std::size_t index) {
    std::unique_lock lock(mutex_);
    // Index 0 needs one entry, index 1 two. The predicate is tested before waiting, so a
    // connection that finished before this call is found without a new notification.
    if (!served_.wait_for(lock, kClientGuard, [&] { return received_.size() > index; })) {
        throw std::runtime_error("the connection was never served to its end");
    }
    return received_[index];
}

void ScriptServer::Run() {
    for (const ServerScript& script : scripts_) {
        // Connections are served strictly one after another, so entry n of received_ belongs to
        // script n. A negative descriptor ends the thread and leaves the remaining scripts
        // unplayed.
        const int fd = listener_.Accept();
        if (fd < 0) return;
        // A flood or a long send must end even when a faulty client never reads nor closes.
        const timeval send_guard{static_cast<time_t>(kClientGuard.count() / 1000), 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_guard, sizeof send_guard);
        std::string received = Serve(fd, script);
        // Locked only after Serve returns, so the mutex is not held during a script's pauses and
        // waits.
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
            // Rounded up, because rounding down would turn the last 0.4 ms into 0 and give up
            // before the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !listener_.WaitReadable(fd, left)) return false;
            // Does not block even if the data reported as readable is gone; EAGAIN then leads to
            // another wait with the time that is left.
            const ssize_t count = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (count > 0) {
                received.append(chunk, static_cast<std::size_t>(count));
                return true;
            }
            if (count == 0 || (errno != EAGAIN && errno != EINTR)) return false;
        }
    };
    const auto give_up = std::chrono::steady_clock::now() + kClientGuard;

    // A request may arrive in pieces, so this reads on until three lines are complete. If the
    // client closes or the guard runs out first, the script is played all the same.
    while (CountRequestLines(received) < 3 && receive(give_up)) {
    }
    for (const ServerStep& step : script) {
        switch (step.kind) {
            case ServerStep::Kind::kSend:
                // MSG_NOSIGNAL makes a send to a client that has gone return an error; SIGPIPE
                // would by default end the whole test program.
                send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL);
                break;
            case ServerStep::Kind::kPause:
                // False means the server is stopping, so the rest of the script is dropped.
                if (!listener_.Pause(step.pause)) {
                    close(fd);
                    return received;
                }
                break;
            case ServerStep::Kind::kClose:
                close(fd);
                return received;
            case ServerStep::Kind::kFlood:
                // Ends when a send fails, either because the client closed or because the send
                // timeout set in Run expired.
                while (send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL) >= 0) {
                }
                break;
        }
    }
    // Silent until the client closes, recording anything more it sends.
    const auto closing_guard = std::chrono::steady_clock::now() + kClientGuard;
    // Reading on also matters for what was sent: closing a TCP socket with unread input can reset
    // the connection and lose data the client has not read yet.
    while (receive(closing_guard)) {
    }
    close(fd);
    return received;
}

RefusingPort::RefusingPort() {
    // Bound, never listening: connections to it are refused.
    fd_ = vellumark::testing_support::BindLoopback(
        vellumark::testing_support::LoopbackFamily::kIPv4, port_);
}

RefusingPort::~RefusingPort() {
    close(fd_);
}

}  // namespace vellumark::update::testing_support
