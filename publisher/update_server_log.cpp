// SPDX-License-Identifier: GPL-3.0-or-later
#include "publisher/update_server_log.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace vellumark::update {

// The buffer is sized for the longest IPv6 text, which leaves room for IPv4 too. Any family other
// than IPv6 is read as IPv4.
std::string PeerText(const sockaddr_storage& peer) {
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
        const std::string port = std::to_string(ntohs(v6.sin6_port));
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
            ::inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
            return std::string(text) + ":" + port;
        }
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        return "[" + std::string(text) + "]:" + port;
    }
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(v4.sin_port));
}

// The time text is formatted again only when the second has changed, so lines within one second
// share it. The starting value of -1 makes the first call format it.
void ConversationLog::Add(const sockaddr_storage& peer, std::string_view what) {
    const std::time_t now = std::time(nullptr);
    if (now != stamped_second_) {
        std::tm parts{};
        ::gmtime_r(&now, &parts);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
        stamp_ = text;
        stamped_second_ = now;
    }
    pending_ += stamp_;
    pending_ += ' ';
    pending_ += PeerText(peer);
    pending_ += ' ';
    pending_ += what;
    pending_ += '\n';
}

void ConversationLog::Flush() {
    if (pending_.empty()) return;
    out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    out_.flush();
    // Clearing normally keeps the buffer's memory, so the next batch of lines can be gathered
    // without allocating again.
    pending_.clear();
    // A burst of conversations must not leave a large buffer behind.
    if (pending_.capacity() > 1 << 20) pending_.shrink_to_fit();
}

}  // namespace vellumark::update
