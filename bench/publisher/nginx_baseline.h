// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// nginx's stream module answering every connection with a fixed reply ("return"), run as a
// child with a configuration and prefix of its own on a free loopback port: the plain baseline
// for the update server's throughput. It reads what has arrived of the request first (the
// preread phase), so that its close does not reset the connection under unread bytes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "bench/publisher/child_process.h"

namespace vellumark::bench {

class NginxBaseline {
public:
    // Starts nginx with one worker in `prefix` (an empty folder) returning `reply`. Throws
    // std::runtime_error, saying why, when nginx or its stream module is missing or it does not
    // start.
    NginxBaseline(const std::string& prefix, std::string_view reply);

    std::uint16_t port() const { return port_; }

private:
    std::unique_ptr<ChildProcess> process_;
    std::uint16_t port_ = 0;
};

}  // namespace vellumark::bench
