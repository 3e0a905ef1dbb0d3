// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "update/client/low_speed_limit.h"
#include "update/client/socket.h"

namespace vellumark::update {

enum class LineStatus {
    kLine,     // a whole line arrived
    kSilence,  // the server paused for a whole read time-out, or the line deadline passed: reads
               // as an empty line
    kClosed,   // the server closed the connection before the line's LF
    kTooLong,  // more than kMaxReplyLineBytes before an LF
    kBroken,   // the connection failed
};

struct ReplyLine {
    LineStatus status = LineStatus::kBroken;
    std::string text;  // the line without its LF and without one CR before the LF

    // True for a line and for silence (an empty line); false when the read failed.
    bool Read() const { return status == LineStatus::kLine || status == LineStatus::kSilence; }
};

struct FillResult {
    std::size_t count = 0;  // bytes stored at the start of the buffer
    bool complete = false;  // false when the server paused too long or the connection ended first
};

// Bounds on a whole reply, beyond the read time-out that bounds each pause.
struct ReplyLimits {
    // Reply lines must have arrived by then: from then on every line read is silence, so a
    // server that trickles a byte before each time-out cannot hold a conversation for long.
    std::chrono::steady_clock::time_point line_deadline =
        std::chrono::steady_clock::time_point::max();
    // The payload fails when it arrives slower than this many bytes a second, over windows of
    // `low_speed_window`; 0: no such limit.
    std::int64_t min_payload_rate = 0;
    std::chrono::milliseconds low_speed_window{30'000};
};

// Reads the server's reply from a socket: reply lines, then raw payload bytes. Bytes received
// beyond a line stay here for the next read; the buffer never holds more than one longest line
// and its LF, whatever the server sends.
class ReplyStream {
public:
    // Reads from `socket`, which must outlive this object; every single wait for bytes lasts at
    // most `read_timeout`, and `limits` bound the whole reply.
    ReplyStream(Socket& socket, std::chrono::milliseconds read_timeout, ReplyLimits limits = {});

    // The next reply line; on silence the bytes of an unfinished line stay for the next read.
    ReplyLine ReadLine();
    // Hands over up to `most` of the bytes received but not yet read, and forgets them. The view
    // stays valid until the next read.
    std::string_view TakeReceived(std::size_t most);
    // Receives straight into `buffer` until it is full, each wait lasting at most the read
    // time-out; incomplete too once the payload has fallen below the limits' minimum rate
    // (measured from the first Fill). Reads nothing beyond the buffer's size.
    FillResult Fill(std::span<char> buffer);
    // How many bytes were received and not yet read.
    std::size_t ReceivedCount() const { return end_ - begin_; }

private:
    Socket& socket_;
    std::chrono::milliseconds read_timeout_;
    ReplyLimits limits_;
    std::optional<LowSpeedLimit> payload_pace_;  // set by the first Fill
    std::vector<char> buffer_;
    std::size_t begin_ = 0;  // first unread byte in buffer_
    std::size_t end_ = 0;    // one past the last received byte in buffer_
    bool closed_ = false;    // the server has closed; nothing more will arrive
};

}  // namespace vellumark::update
