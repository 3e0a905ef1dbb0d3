// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_listener.h"

namespace vellumark::update::testing_support {

// One thing the server does on a connection, after it has read the client's three request lines.
struct ServerStep {
    enum class Kind {
        kSend,   // send `bytes`
        kPause,  // send nothing for `pause`
        kClose,  // close the connection at once
        kFlood,  // send `bytes` again and again until the client closes the connection
    };
    Kind kind = Kind::kSend;
    std::string bytes;
    std::chrono::milliseconds pause{0};
};

ServerStep Send(std::string bytes);
ServerStep Pause(std::chrono::milliseconds pause);
ServerStep CloseConnection();
ServerStep Flood(std::string bytes);

// What the server does on one connection. Unless it closes the connection itself, it stays
// silent at the end of its script until the client closes.
using ServerScript = std::vector<ServerStep>;

// A TCP server on a free loopback port, on a thread of its own, that plays one script on each
// connection it accepts, in order, and records what the client sent. Stops when destroyed.
class ScriptServer {
public:
    // Serves one connection per script in `scripts`, on `port` (0: a free one) of the loopback
    // address of `family`. Throws when the port cannot be had.
    explicit ScriptServer(std::vector<ServerScript> scripts, std::uint16_t port = 0,
                          vellumark::testing_support::LoopbackFamily family =
                              vellumark::testing_support::LoopbackFamily::kIPv4);
    // Serves a single connection.
    explicit ScriptServer(ServerScript script)
        : ScriptServer(std::vector<ServerScript>{std::move(script)}) {}
    ~ScriptServer();
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    std::uint16_t port() const { return listener_.port(); }
    // Every byte that the client sent on connection `index`, once the server is done with that
    // connection (the client closed it, or the script did).
    std::string Received(std::size_t index = 0);

private:
    void Run();
    // Plays `script` on `fd` and closes it; returns the bytes the client sent.
    std::string Serve(int fd, const ServerScript& script);

    std::vector<ServerScript> scripts_;
    vellumark::testing_support::LoopbackListener listener_;

    std::mutex mutex_;
    std::condition_variable served_;
    std::vector<std::string> received_;  // one entry per connection served so far

    std::thread thread_;  // last: starts once everything above is ready
};

// A loopback port on which nothing listens, held for as long as the object lives, so that a
// connection to it is refused.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace vellumark::update::testing_support
