// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "tests/support/sshd_server.h"
#include "website/transfer/remote_site.h"

namespace vellumark::website {

// A real sshd and a site folder on it; connections trust its host key through the program's
// own known_hosts unless a test says otherwise.
class SftpSiteFixture : public ::testing::Test {
protected:
    SftpSiteFixture();

    SiteAddress Address() const;
    SiteLogin KeyLogin() const;
    // Trust through the program's own known_hosts, holding the server's key.
    SiteTrust Trusted() const;
    // Trust with nothing known yet: the own file is empty and the user's is missing.
    SiteTrust Unknown() const;
    std::unique_ptr<RemoteSite> Connect(const SiteLogin& login, const SiteTrust& trust,
                                        const TransferLimits& limits = {});
    // A connection with the key, trusted and open; fails the test when it cannot open.
    std::unique_ptr<RemoteSite> OpenSite();
    // The server's host key line as known_hosts would list it for this server.
    std::string KnownHostsLine() const;

    testing_support::SshdServer server;
    const std::string site_folder;
    const std::string own_known_hosts;
    const std::string user_known_hosts;
    std::atomic<bool> cancel{false};
};

}  // namespace vellumark::website
