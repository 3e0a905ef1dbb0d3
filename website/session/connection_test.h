// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <string>

#include "website/run/publish_pass.h"

namespace vellumark::website {

struct ConnectionReport {
    SiteResult result;  // how the connection, the trust check, the login and the listing went
    ServerIdentity identity;
    // "Connected to example.org as ann: /var/www/html holds 12 files and 3 folders."
    std::string summary;
};

// Connects as a run would (checking the host key or certificate, logging in) and lists the
// site's root folder; sends nothing.
ConnectionReport TestConnection(const PublishRequest& request, const std::atomic<bool>& cancel);

}  // namespace vellumark::website
