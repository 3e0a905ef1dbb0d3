// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One conversation of the update protocol, apart from the socket that carries it: the request
// lines as their bytes arrive, and the reply that a release gives to them.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "publisher/update_release.h"

namespace vellumark::update {

// Longest request line the server reads; the client's lines are a word or a file name.
inline constexpr std::size_t kMaxRequestLineBytes = 4096;

struct ConversationLimits {
    // Longest pause of a client that is sending its request.
    std::chrono::milliseconds idle_timeout{10'000};
    // Longest the whole request may take, however steadily its bytes trickle in.
    std::chrono::milliseconds request_timeout{10'000};
    // Least a client must take of its reply, in bytes per second, over each stretch of
    // idle_timeout (and at least one byte per stretch when 0).
    std::uint64_t min_reply_rate = 1024;
};

enum class RequestStatus { kIncomplete, kComplete, kTooLong };

// The three request lines (greeting, command, argument), gathered from bytes as they arrive.
// Lines end at LF; one CR before it is dropped.
class UpdateRequest {
public:
    // Adds received bytes. Once the request is complete, bytes after the third line are ignored.
    RequestStatus Add(std::string_view bytes);

    // A request line; empty until the request is complete.
    std::string_view Line(std::size_t index) const { return lines_[index]; }

private:
    std::array<std::string, 3> lines_;
    std::size_t complete_lines_ = 0;
    std::string partial_;  // bytes of the line not yet ended
};

struct Reply {
    std::string_view head;        // the reply lines
    bool with_installer = false;  // the installer's bytes follow the head
    std::string_view summary;     // what was answered, for the log
};

// The replies of one release, made once and handed out to every conversation.
class UpdateReplies {
public:
    explicit UpdateReplies(const UpdateRelease& release);

    Reply To(const UpdateRequest& request) const;
    // The reply to a download request that cannot have its turn now: no file, as the protocol
    // says it, so that the client ends at once rather than waiting out its time-outs.
    static Reply Busy();

private:
    std::string message_head_, message_summary_;
    std::string build_head_, build_summary_;
    bool has_installer_ = false;
    std::string file_head_, file_summary_;
};

// `text` cut to 80 bytes, with bytes outside printable ASCII shown as "?", so that a log line
// stays one line.
std::string Printable(std::string_view text);

}  // namespace vellumark::update
