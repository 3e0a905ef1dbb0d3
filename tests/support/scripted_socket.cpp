// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/scripted_socket.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace vellumark::update::testing_support {

// Plays the peer of a client's socket from a queue of events held in memory. ScriptedConnection
// builds the function that hands the client a ScriptedSocket; Receive turns the event at the front
// of the queue into a status, and what the client does is written to the SocketRecord that the
// test owns. The record's closed flag is the only open or closed state, so a socket made on a
// record already marked closed refuses to send or receive from the start.
PeerEvent Bytes(std::string bytes) {
    return {PeerEvent::Kind::kBytes, std::move(bytes)};
}

PeerEvent Silence() {
    return {PeerEvent::Kind::kSilence, {}};
}

PeerEvent PeerCloses() {
    return {PeerEvent::Kind::kClose, {}};
}

PeerEvent Breaks() {
    return {PeerEvent::Kind::kBreak, {}};
}

ScriptedSocket::ScriptedSocket(std::vector<PeerEvent> script, SocketRecord& record, EventLog* log,
                               std::optional<std::size_t> failing_send)
    : script_(script.begin(), script.end()),
      record_(record),
      log_(log),
      failing_send_(failing_send) {}

ScriptedSocket::~ScriptedSocket() {
    Close();
}

bool ScriptedSocket::SendAll(std::string_view bytes) {
    if (record_.closed) return false;
    // A refused send is not recorded, so the count stands still and later sends fail too: with
    // failing_send 1 the first send is stored (0 < 1), the second finds one entry and fails, and
    // so does the third.
    if (failing_send_ && record_.sends.size() >= *failing_send_) return false;
    record_.sends.emplace_back(bytes);
    return true;
}

ReceiveResult ScriptedSocket::Receive(std::span<char> buffer, std::chrono::milliseconds) {
    if (record_.closed) return {ReceiveStatus::kBroken, 0};
    record_.largest_request = std::max(record_.largest_request, buffer.size());
    if (script_.empty()) return {ReceiveStatus::kClosed, 0};
    // A reference, because a chunk larger than the buffer is cut down in place: 10 bytes read
    // through a 4-byte buffer arrive as 4, 4 and 2, and only then is the event dropped.
    PeerEvent& next = script_.front();
    switch (next.kind) {
        case PeerEvent::Kind::kBytes: {
            const std::size_t count = std::min(buffer.size(), next.bytes.size());
            std::memcpy(buffer.data(), next.bytes.data(), count);
            next.bytes.erase(0, count);
            if (next.bytes.empty()) script_.pop_front();
            record_.delivered += count;
            return {ReceiveStatus::kReceived, count};
        }
        case PeerEvent::Kind::kSilence:
            // Used up by one receive, so a longer silence takes several of these events.
            script_.pop_front();
            return {ReceiveStatus::kTimedOut, 0};
        case PeerEvent::Kind::kClose:
            // A closed connection stays closed: the event is not used up.
            return {ReceiveStatus::kClosed, 0};
        // Stays at the front like a close, so events queued after it are never reached.
        case PeerEvent::Kind::kBreak:
            return {ReceiveStatus::kBroken, 0};
    }
    return {ReceiveStatus::kBroken, 0};
}

void ScriptedSocket::Close() {
    // The destructor calls this again after the client's own close; the check keeps the log at one
    // entry.
    if (record_.closed) return;
    record_.closed = true;
    if (log_ != nullptr) log_->emplace_back("connection closed");
}

OpenSocket ScriptedConnection(std::vector<PeerEvent> script, SocketRecord& record, EventLog* log,
                              std::optional<std::size_t> failing_send) {
    // Shared by all copies of the returned lambda, so the script is handed out once however often
    // the function is copied.
    auto unused = std::make_shared<std::optional<std::vector<PeerEvent>>>(std::move(script));
    return [unused, &record, log, failing_send](std::string_view, std::uint16_t,
                                                const ConnectLimits&) -> std::unique_ptr<Socket> {
        if (!unused->has_value()) return nullptr;
        auto socket =
            std::make_unique<ScriptedSocket>(std::move(**unused), record, log, failing_send);
        *unused = std::nullopt;
        return socket;
    };
}

}  // namespace vellumark::update::testing_support
