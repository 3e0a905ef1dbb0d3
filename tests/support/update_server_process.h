// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// vellumark-update-server run as a process of its own on a free loopback port, for end-to-end
// tests of whatever talks to it. Stopped (SIGTERM) when the object goes out of scope.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_folder.h"

namespace vellumark::update::testing_support {

class UpdateServerProcess {
public:
    // Starts `server_program` serving `folder` with `options` added, on port 0, and waits until it
    // listens. Throws std::runtime_error, with the server's messages, when it does not start.
    UpdateServerProcess(const std::string& server_program, const std::string& folder,
                        const std::vector<std::string>& options = {});
    ~UpdateServerProcess();
    UpdateServerProcess(const UpdateServerProcess&) = delete;
    UpdateServerProcess& operator=(const UpdateServerProcess&) = delete;

    std::uint16_t port() const { return port_; }
    // Everything the server logged so far.
    std::string Log() const;
    // Waits until the log holds `text` (a conversation is logged once the client has closed,
    // so after the client returns); false when it does not appear within 20 s.
    bool WaitForLog(std::string_view text) const;

private:
    vellumark::testing_support::TempFolder capture_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace vellumark::update::testing_support
