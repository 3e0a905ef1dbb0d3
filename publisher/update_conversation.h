#pragma once

// One conversation of the update protocol, served on an accepted connection.

#include <chrono>
#include <cstddef>
#include <string>

#include "publisher/update_release.h"

namespace vellumark::update {

// Longest request line the server reads; the client's lines are a word or a file name.
inline constexpr std::size_t kMaxRequestLineBytes = 4096;

struct ConversationLimits {
    // Longest the server waits for the client to send, or to take, the next bytes.
    std::chrono::milliseconds idle_timeout{10'000};
};

// Reads the three request lines on the connected socket `fd`, sends the reply for `release` and
// waits for the client to close; the caller closes `fd` (after logging, so that a client that
// sees the close can read the log line). Returns what happened: "GETBUILD app.exe -> build 7".
std::string ServeConversation(int fd, const UpdateRelease& release, ConversationLimits limits);

}  // namespace vellumark::update
