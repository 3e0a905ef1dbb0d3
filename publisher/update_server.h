#pragma once

// A TCP update server: accepts connections on one IPv4 address and port and serves one
// conversation on each, many at once, each on a thread of its own.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

#include "publisher/update_conversation.h"
#include "publisher/update_release.h"

namespace vellumark::update {

struct ServerSettings {
    std::string bind_address = "127.0.0.1";
    std::uint16_t port = 4995;  // 0: a free port
    ConversationLimits limits;
    std::size_t max_connections = 64;  // more wait in the system's queue until one ends
};

class UpdateServer {
public:
    // Binds and listens; throws std::runtime_error when the address or port cannot be had.
    UpdateServer(UpdateRelease release, ServerSettings settings, std::ostream& log);
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    // The port it listens on (the chosen one when the settings asked for 0).
    std::uint16_t port() const { return port_; }

    // Accepts and serves connections until the process ends; returns only when accepting fails.
    void Run();

private:
    void Serve(int fd, std::string peer);
    void Log(const std::string& peer, const std::string& what);

    const UpdateRelease release_;
    const ServerSettings settings_;
    std::ostream& log_;
    int listen_fd_ = -1;
    std::uint16_t port_ = 0;

    std::mutex mutex_;  // guards log_ and active_
    std::condition_variable slot_free_;
    std::size_t active_ = 0;
};

}  // namespace vellumark::update
