// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A TCP update server: listens on one or more addresses and serves one conversation on each
// connection, any number of them at once, on one thread that waits for all of them together.
// No client can hold it up: a request must be in within a total time, a reply must be taken at
// a least rate, and when descriptors run out (or the connections reach a set most), the one
// that has waited longest for its request is dropped to make room. It keeps nothing from one
// conversation to the next, so that many copies can share the work behind a load balancer.
//
// Nor can clients make the kernel hold much for it: each connection's buffers are small and
// fixed, only a set number of installers are sent at once (a later download waits a little for
// its turn, then is told there is no file for now), a connection is closed in order only once
// the client has taken the whole reply, and any other end is a reset, so that nothing is left
// with the kernel to send to a client that stopped reading.

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "publisher/update_conversation.h"
#include "publisher/update_release.h"
#include "publisher/update_server_connection.h"
#include "publisher/update_server_listeners.h"
#include "publisher/update_server_log.h"
#include "publisher/update_server_payload.h"
#include "update/protocol/update_protocol.h"

namespace vellumark::update {

struct ServerSettings {
    // Numeric IPv4 or IPv6 addresses; "::" takes IPv4 clients too.
    std::vector<std::string> bind_addresses = {"127.0.0.1"};
    std::uint16_t port = kUpdatePort;  // 0: a free port
    ConversationLimits limits;
    std::size_t max_connections = 0;  // 0: as many as the descriptor limit allows
    // Installers sent at once; a later download request waits for one of them to end.
    std::size_t max_downloads = 64;
    // Longest a download request waits for its turn before it is told there is no file for now:
    // within the client's read time-out, so that a waiting client never takes it for silence.
    std::chrono::milliseconds download_wait{3000};
    // Asked of the kernel for each connection's send buffer (it doubles it for bookkeeping): the
    // most of a reply that waits in the kernel for a client, whatever the client does.
    int send_buffer_bytes = 128 * 1024;
    // The same for what a client sends, which is three short request lines.
    int receive_buffer_bytes = 16 * 1024;
};

class UpdateServer {
public:
    // Binds and listens; throws std::runtime_error when an address or the port cannot be had.
    UpdateServer(const UpdateRelease& release, ServerSettings settings, std::ostream& log);
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    // The port it listens on (the chosen one when the settings asked for 0).
    std::uint16_t port() const { return port_; }
    // Where it listens, as clients name it: "127.0.0.1:8080 [::1]:8080".
    std::string ListeningText() const;

    // Serves connections until the process ends; returns only when waiting or accepting fails.
    void Run();

private:
    bool Accept(int listener);
    bool MakeRoom();
    void PauseAccepting(ServerClock::time_point until);
    void ResumeAccepting();
    void Start(int fd, const sockaddr_storage& peer);
    void ReadRequest(Connection& connection);
    void StartReply(Connection& connection);
    void WaitForDownloadTurn(Connection& connection);
    void ReadWhileWaiting(Connection& connection);
    void StartWaitingDownloads();
    void RefuseBusyDownload(Connection& connection);
    void StartSending(Connection& connection);
    void SendReply(Connection& connection);
    void WaitToSend(Connection& connection);
    void AllHandedOver(Connection& connection);
    void ReadAfterReply(Connection& connection);
    std::optional<std::uint64_t> Untaken(const Connection& connection) const;
    void ReplyStretchEnds(Connection& connection, ServerClock::time_point now);
    bool Watch(Connection& connection, std::uint32_t events);
    void Schedule(Connection& connection, ServerClock::time_point when);
    void Unschedule(Connection& connection);
    void ExpireTimers(ServerClock::time_point now);
    enum class Ending { kOrderly, kReset };
    void Finish(Connection& connection, std::string_view what, Ending ending = Ending::kReset);
    int WaitMilliseconds() const;

    const UpdateReplies replies_;
    const ServerSettings settings_;
    const std::uint64_t least_bytes_per_stretch_;
    std::shared_ptr<const PayloadFile> payload_;  // null when the release has no installer
    ConversationLog log_;
    std::vector<Listener> listeners_;
    std::uint16_t port_ = 0;
    int epoll_fd_ = -1;

    // Open connections by descriptor.
    std::vector<std::unique_ptr<Connection>> connections_;
    std::size_t open_ = 0;
    ConnectionQueue waiting_;            // still sending their request, oldest first
    ConnectionQueue downloads_waiting_;  // download requests waiting for their turn, oldest first
    std::size_t downloads_ = 0;          // installers being sent
    std::set<std::pair<ServerClock::time_point, int>> timers_;
    bool accepting_paused_ = false;
    ServerClock::time_point resume_accepting_at_;
};

}  // namespace vellumark::update
