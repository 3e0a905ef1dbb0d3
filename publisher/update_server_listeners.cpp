// SPDX-License-Identifier: GPL-3.0-or-later
#include "publisher/update_server_listeners.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vellumark::update {
namespace {

// Zeroed at the start, so fields that ParseAddress does not set, such as the IPv6 scope, stay 0.
struct Address {
    sockaddr_storage storage{};
    socklen_t size = 0;
    int family() const { return storage.ss_family; }
};

// Tries IPv4 first, then IPv6. inet_pton looks up no names, so "localhost" is refused. The port
// goes in network byte order.
bool ParseAddress(const std::string& text, std::uint16_t port, Address& address) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
    if (::inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        address.size = sizeof(sockaddr_in);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
    if (::inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        address.size = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

// The brackets keep an IPv6 address's own colons apart from the one before the port: "::1" with
// 8080 gives "[::1]:8080".
std::string AddressText(const std::string& text, int family, std::uint16_t port) {
    return (family == AF_INET6 ? "[" + text + "]" : text) + ":" + std::to_string(port);
}

// Opens one listening socket; returns its port.
std::uint16_t Listen(int fd, const Address& address, bool v6_only,
                     std::chrono::seconds first_bytes) {
    // Lets a restarted server bind its port while connections of the previous run linger in
    // TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (address.family() == AF_INET6) {
        // An IPv6 socket on "::" that also took IPv4 would claim the port for both families, and a
        // separate IPv4 bind to it would then fail. The choice has to be made before bind.
        const int only = v6_only ? 1 : 0;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    }
    // Clients speak first: a connection that has sent nothing yet stays with the kernel, and
    // the first read after accepting finds the request already there.
    const int defer = static_cast<int>(std::max<std::int64_t>(1, first_bytes.count()));
    ::setsockopt(fd, IPPROTO_TCP, TCP_DEFER_ACCEPT, &defer, sizeof defer);
    // The copy brings along `size`, which getsockname reads as the room it has. Asking the kernel
    // afterwards is what reveals the port chosen when 0 was requested.
    Address bound = address;
    // The kernel shortens the queue to its own maximum (net.core.somaxconn).
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.size) != 0 ||
        ::listen(fd, 65535) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound.storage), &bound.size) != 0) {
        // Zero can stand for failure because a bound socket never has port 0. errno still holds
        // the reason, which ListenOn reads.
        return 0;
    }
    return ntohs(bound.family() == AF_INET6
                     ? reinterpret_cast<const sockaddr_in6*>(&bound.storage)->sin6_port
                     : reinterpret_cast<const sockaddr_in*>(&bound.storage)->sin_port);
}

}  // namespace

std::vector<Listener> ListenOn(const std::vector<std::string>& addresses, std::uint16_t port,
                               std::chrono::seconds first_bytes) {
    std::vector<Address> parsed(addresses.size());
    bool any_v4 = false;
    for (std::size_t at = 0; at < addresses.size(); ++at) {
        if (!ParseAddress(addresses[at], port, parsed[at])) {
            throw std::runtime_error("not an IPv4 or IPv6 address: " + addresses[at]);
        }
        any_v4 = any_v4 || parsed[at].family() == AF_INET;
    }

    std::vector<Listener> listeners;
    for (std::size_t at = 0; at < addresses.size(); ++at) {
        Address& address = parsed[at];
        // After the first socket, every other one takes the port that it got.
        if (address.family() == AF_INET6) {
            reinterpret_cast<sockaddr_in6*>(&address.storage)->sin6_port = htons(port);
        } else {
            reinterpret_cast<sockaddr_in*>(&address.storage)->sin_port = htons(port);
        }
        const int fd = ::socket(address.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const std::uint16_t got = fd < 0 ? 0 : Listen(fd, address, any_v4, first_bytes);
        if (got == 0) {
            // Taken before the closing calls below, which may change errno.
            const std::string reason = std::strerror(errno);
            // This descriptor has not joined `listeners` yet, so CloseListeners would miss it.
            if (fd >= 0) ::close(fd);
            CloseListeners(listeners);
            throw std::runtime_error("cannot listen on " +
                                     AddressText(addresses[at], address.family(), port) + ": " +
                                     reason);
        }
        // If port 0 gave the first socket 40001, the second asks for 40001 as well; should that be
        // taken on its address, the whole call fails rather than trying another port.
        port = got;
        listeners.push_back({fd, AddressText(addresses[at], address.family(), got)});
    }
    return listeners;
}

void CloseListeners(std::vector<Listener>& listeners) {
    for (const Listener& listener : listeners)
        ::close(listener.fd);
    // Emptying the list keeps a second call from closing descriptor numbers that may by then
    // belong to something else.
    listeners.clear();
}

}  // namespace vellumark::update
