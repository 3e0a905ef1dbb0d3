// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the server holds for one open connection, and the queue of connections whose request is
// still coming in, oldest first.

#include <sys/socket.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "publisher/update_conversation.h"

namespace vellumark::update {

using ServerClock = std::chrono::steady_clock;

struct Connection {
    // kQueued: a download request waiting for its turn; kDrain: the whole reply is with the
    // kernel, and the client has yet to take the last of it.
    enum class Phase { kRequest, kQueued, kReply, kDrain };

    int fd = -1;
    sockaddr_storage peer{};
    Phase phase = Phase::kRequest;
    bool watched = false;  // registered with the event loop
    std::uint32_t watched_events = 0;

    // While the request comes in.
    ServerClock::time_point accepted;
    ServerClock::time_point last_heard;
    UpdateRequest request;

    // While it waits for its turn to download.
    ServerClock::time_point queued_at;

    // While the reply goes out.
    Reply reply;
    bool with_payload = false;  // the installer's bytes follow the head
    bool downloading = false;   // counts among the installers being sent
    std::string log_text;       // "GETBUILD app.exe -> build 7"
    std::size_t head_sent = 0;
    off_t payload_sent = 0;
    ServerClock::time_point stretch_started;   // the stretch over which its rate is measured
    std::uint64_t taken_at_stretch_start = 0;  // bytes the client had acknowledged by then

    // Its place in the server's timers; time_point::max() when it has none.
    ServerClock::time_point timer = ServerClock::time_point::max();

    // Its place in the queue of connections still sending their request.
    Connection* older = nullptr;
    Connection* newer = nullptr;
    bool queued = false;

    // Reply bytes handed to the kernel.
    std::uint64_t Sent() const { return head_sent + static_cast<std::uint64_t>(payload_sent); }
};

// Connections in the order they joined; taking one out anywhere costs nothing. A connection is
// in one queue at most.
class ConnectionQueue {
public:
    void PushNewest(Connection& connection);
    void Remove(Connection& connection);
    Connection* Oldest() const { return oldest_; }

private:
    Connection* oldest_ = nullptr;
    Connection* newest_ = nullptr;
};

}  // namespace vellumark::update
