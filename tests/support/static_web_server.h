// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// nginx serving a folder over plain HTTP on 127.0.0.1, run as a child with its configuration,
// pid file, logs and temporary folders in a folder of its own, on a free port. Every request
// goes to an access log that names the connection it came on, so a test can count connections.

#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/background_process.h"
#include "tests/support/temp_folder.h"

namespace vellumark::testing_support {

class StaticWebServer {
public:
    // Serves `root`; `locations` is put into the server block as it is (redirects, say).
    // Throws std::runtime_error, with nginx's messages, when nginx is missing or does not start.
    explicit StaticWebServer(const std::string& root, const std::string& locations = "");

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT" + path (which starts with '/').
    std::string Url(const std::string& path) const;
    // One line a request: "CONNECTION STATUS METHOD URI".
    std::string AccessLog() const;

private:
    TempFolder prefix_;
    std::uint16_t port_ = 0;
    std::unique_ptr<BackgroundProcess> nginx_;
};

}  // namespace vellumark::testing_support
