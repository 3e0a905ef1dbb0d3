// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The server's conversation log: one line per conversation, "time client outcome", gathered in
// memory while the server works through what is ready and written out in one piece before it
// waits again, so that a busy server spends no write on each line.

#include <sys/socket.h>

#include <ctime>
#include <ostream>
#include <string>
#include <string_view>

namespace vellumark::update {

class ConversationLog {
public:
    explicit ConversationLog(std::ostream& out) : out_(out) {}

    // Adds "2026-01-02T03:04:05Z 127.0.0.1:50000 what".
    void Add(const sockaddr_storage& peer, std::string_view what);
    // Writes out the lines added since the last flush.
    void Flush();

private:
    std::ostream& out_;
    std::string pending_;
    std::time_t stamped_second_ = -1;
    std::string stamp_;
};

// A client's address and port as text; an IPv4 client seen on an IPv6 socket is shown as IPv4.
std::string PeerText(const sockaddr_storage& peer);

}  // namespace vellumark::update
