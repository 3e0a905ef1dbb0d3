// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The server's listening sockets: one per address it was asked to bind, IPv4 or IPv6, all on the
// same port.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vellumark::update {

struct Listener {
    int fd = -1;
    std::string address;  // as a client would name it: "127.0.0.1:8080", "[::]:8080"
};

// Listens on each of `addresses` (numeric IPv4 or IPv6) at `port`; port 0 picks one free port for
// all of them. "::" takes IPv4 clients too, unless an IPv4 address is listed beside it. The
// sockets hand over a connection only once its first bytes have arrived, or after `first_bytes`
// without any. Throws std::runtime_error, naming the address, when one cannot be had; sockets
// opened before it are closed again.
std::vector<Listener> ListenOn(const std::vector<std::string>& addresses, std::uint16_t port,
                               std::chrono::seconds first_bytes);

void CloseListeners(std::vector<Listener>& listeners);

}  // namespace vellumark::update
