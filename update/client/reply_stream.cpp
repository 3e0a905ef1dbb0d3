// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/client/reply_stream.h"

#include <algorithm>
#include <cstring>

#include "update/protocol/update_protocol.h"

namespace vellumark::update {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// The extra byte leaves room for the LF of a longest line. The payload pace stays unset until the
// first Fill.
ReplyStream::ReplyStream(Socket& socket, std::chrono::milliseconds read_timeout, ReplyLimits limits)
    : socket_(socket),
      read_timeout_(read_timeout),
      limits_(limits),
      buffer_(kMaxReplyLineBytes + 1) {}

ReplyLine ReplyStream::ReadLine() {
    for (;;) {
        const char* unread = buffer_.data() + begin_;
        const auto* lf = static_cast<const char*>(std::memchr(unread, '\n', ReceivedCount()));
        if (lf != nullptr) {
            const auto length = static_cast<std::size_t>(lf - unread);
            if (length > kMaxReplyLineBytes) return {LineStatus::kTooLong, {}};
            std::string text(unread, length);
            // Whatever follows the LF stays unread. With "12\r\n345" received, the length is 3,
            // begin_ moves on by 4, the text becomes "12" and "345" is left for TakeReceived or
            // the next line.
            begin_ += length + 1;
            if (text.ends_with('\r')) text.pop_back();
            return {LineStatus::kLine, std::move(text)};
        }
        // The buffer holds one byte more than the longest line: when it is full with no LF
        // among its bytes, the line is too long, and nothing more needs receiving to know it.
        if (ReceivedCount() > kMaxReplyLineBytes) return {LineStatus::kTooLong, {}};
        // Checked only after the search for an LF, so whole lines that arrived before the server
        // closed are still handed out.
        if (closed_) return {LineStatus::kClosed, {}};

        // Moving the unread bytes to the front frees the space of lines already read. At most
        // kMaxReplyLineBytes are unread here, so at least one byte is free and Receive gets no
        // empty buffer. Views from TakeReceived end here.
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
        end_ -= begin_;
        begin_ = 0;
        const std::span<char> space(buffer_.data() + end_, buffer_.size() - end_);
        const Clock::time_point now = Clock::now();
        // The deadline is looked at only when more bytes are needed; a whole line already in the
        // buffer is returned even after it.
        if (now >= limits_.line_deadline) return {LineStatus::kSilence, {}};
        // Rounded up so that a last fraction of a millisecond does not become a wait of zero: 0.4
        // ms left waits 1 ms.
        const std::chrono::milliseconds wait = std::min<std::chrono::milliseconds>(
            read_timeout_,
            std::chrono::ceil<std::chrono::milliseconds>(limits_.line_deadline - now));
        const ReceiveResult received = socket_.Receive(space, wait);
        switch (received.status) {
            case ReceiveStatus::kReceived:
                end_ += std::min(received.count, space.size());
                break;
            case ReceiveStatus::kTimedOut:
                return {LineStatus::kSilence, {}};
            case ReceiveStatus::kClosed:
                // The next turn of the loop returns kClosed. The flag stays set, so later reads,
                // Fill included, do not go back to the socket.
                closed_ = true;
                break;
            case ReceiveStatus::kBroken:
                return {LineStatus::kBroken, {}};
        }
    }
}

std::string_view ReplyStream::TakeReceived(std::size_t most) {
    const std::size_t count = std::min(most, ReceivedCount());
    const std::string_view taken(buffer_.data() + begin_, count);
    // Only the position moves; the bytes stay in place until ReadLine shifts or overwrites them,
    // which keeps the view valid for now.
    begin_ += count;
    return taken;
}

FillResult ReplyStream::Fill(std::span<char> buffer) {
    FillResult result;
    // Created here and not in the constructor, so time spent on reply lines and on preparing the
    // destination does not count as slow payload. It is kept between calls, so one window can span
    // several blocks.
    if (!payload_pace_) {
        payload_pace_.emplace(limits_.min_payload_rate, limits_.low_speed_window, Clock::now());
    }
    // This bypasses buffer_, so the caller must first empty it with TakeReceived, or later bytes
    // would overtake earlier ones.
    while (result.count < buffer.size()) {
        if (closed_) return result;
        const ReceiveResult received = socket_.Receive(buffer.subspan(result.count), read_timeout_);
        switch (received.status) {
            case ReceiveStatus::kReceived: {
                const std::size_t count = std::min(received.count, buffer.size() - result.count);
                result.count += count;
                // The count is raised first, so the bytes that came with the failing note are
                // still reported and can be written. The result may thus be a full buffer that is
                // not complete.
                if (!payload_pace_->Note(count, Clock::now())) return result;
                break;
            }
            case ReceiveStatus::kClosed:
                closed_ = true;
                return result;
            case ReceiveStatus::kTimedOut:
            case ReceiveStatus::kBroken:
                return result;
        }
    }
    result.complete = true;
    return result;
}

}  // namespace vellumark::update
