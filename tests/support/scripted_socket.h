// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/event_log.h"
#include "update/client/socket.h"

namespace vellumark::update::testing_support {

// One thing the socket's peer does, as the client's next receive sees it.
struct PeerEvent {
    enum class Kind { kBytes, kSilence, kClose, kBreak };
    Kind kind = Kind::kBytes;
    std::string bytes;
};

PeerEvent Bytes(std::string bytes);
PeerEvent Silence();
PeerEvent PeerCloses();
PeerEvent Breaks();

// What a ScriptedSocket saw, kept by the test because the client owns and destroys the socket.
struct SocketRecord {
    std::vector<std::string> sends;   // one entry per SendAll call
    std::size_t delivered = 0;        // bytes handed to the client
    std::size_t largest_request = 0;  // largest buffer the client offered to one receive
    bool closed = false;
};

// A socket whose peer is a script: no network and no waiting (silence is instant). Sends from
// the one numbered `failing_send` on (counting from 0) fail; after its script the peer closes.
class ScriptedSocket final : public Socket {
public:
    ScriptedSocket(std::vector<PeerEvent> script, SocketRecord& record, EventLog* log = nullptr,
                   std::optional<std::size_t> failing_send = std::nullopt);
    ~ScriptedSocket() override;
    ScriptedSocket(const ScriptedSocket&) = delete;
    ScriptedSocket& operator=(const ScriptedSocket&) = delete;

    bool SendAll(std::string_view bytes) override;
    ReceiveResult Receive(std::span<char> buffer, std::chrono::milliseconds timeout) override;
    void Close() override;

private:
    std::deque<PeerEvent> script_;
    SocketRecord& record_;
    EventLog* log_;
    std::optional<std::size_t> failing_send_;
};

// Opens a ScriptedSocket on the first connection attempt and fails every later one. The record
// and the log must outlive the socket.
OpenSocket ScriptedConnection(std::vector<PeerEvent> script, SocketRecord& record,
                              EventLog* log = nullptr,
                              std::optional<std::size_t> failing_send = std::nullopt);

}  // namespace vellumark::update::testing_support
