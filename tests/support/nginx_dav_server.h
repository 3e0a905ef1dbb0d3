// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// nginx on 127.0.0.1 for the WebDAV connection's tests: WebDAV over https with basic
// authentication from an htpasswd file (or over plain http), and the same folder also served
// read-only on a second, plain-http port, as visitors of the published site would see it. Pid,
// logs and temporary files stay in the rig's temporary folder.

#include <cstdint>
#include <string>

#include "tests/support/site_server_rig.h"

namespace vellumark::testing_support {

class NginxDavServer final : public SiteServerRig {
public:
    // Starts the server; throws std::runtime_error, with its log, when it does not start.
    explicit NginxDavServer(bool tls = true);

    // Where WebDAV is served (https unless made without TLS).
    std::uint16_t dav_port() const { return dav_port_; }
    // Where the same files are served to visitors, read-only, over plain http.
    std::uint16_t visitor_port() const { return visitor_port_; }
    // The site's root in URLs.
    static std::string site_root() { return "/site"; }
    // Every request the WebDAV server received, one a line ("PUT /site/a.jpg 201").
    std::string RequestLog() const;

private:
    std::uint16_t dav_port_ = 0;
    std::uint16_t visitor_port_ = 0;
};

}  // namespace vellumark::testing_support
