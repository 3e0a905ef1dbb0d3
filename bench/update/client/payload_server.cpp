// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/update/client/payload_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace vellumark::bench {
namespace {

// Answers connections one after another on a background thread, sending a prepared header and then
// a payload generated in memory, so no disk reads slow the sender. The thread loops until
// accepting fails, which is how the destructor ends it.
constexpr std::size_t kSendBlock = 32768;

}  // namespace

PayloadServer::PayloadServer(std::int32_t payload_size) : payload_size_(payload_size) {
    header_.append("YES\r\n");
    header_.append(std::to_string(payload_size));
    header_.append("\r\n");
    // Started last, because Serve reads the header from the new thread.
    thread_ = std::thread(&PayloadServer::Run, this);
}

PayloadServer::~PayloadServer() {
    // Stopping comes before joining, since Run leaves its loop only when Accept returns a negative
    // value.
    listener_.Stop();
    thread_.join();
}

void PayloadServer::Run() {
    for (int fd = listener_.Accept(); fd >= 0; fd = listener_.Accept())
        Serve(fd);
}

void PayloadServer::Serve(int fd) {
    std::vector<char> block(kSendBlock);
    std::string request;
    // The request may arrive in pieces, so newlines are counted over everything received so far.
    while (std::count(request.begin(), request.end(), '\n') < 3) {
        const ssize_t count = recv(fd, block.data(), block.size(), 0);
        if (count <= 0) {
            close(fd);
            return;
        }
        request.append(block.data(), static_cast<std::size_t>(count));
    }
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 31);
    bool sending = send(fd, header_.data(), header_.size(), MSG_NOSIGNAL) >= 0;
    std::int64_t left = payload_size_;
    while (sending && left > 0) {
        const auto size = static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
        // MSG_NOSIGNAL turns a closed connection into an error result instead of a SIGPIPE that
        // would end the process. A send may take fewer bytes than offered, so the remainder
        // shrinks by what was accepted.
        const ssize_t sent = send(fd, block.data(), size, MSG_NOSIGNAL);
        sending = sent > 0;
        left -= sent;
    }
    // Until the client closes: what it did not read is never sent again.
    while (recv(fd, block.data(), block.size(), 0) > 0) {
    }
    close(fd);
}

}  // namespace vellumark::bench
