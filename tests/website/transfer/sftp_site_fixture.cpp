// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/website/transfer/sftp_site_fixture.h"

#include <fstream>

namespace vellumark::website {

// Builds the address, login and trust settings for connections to the fixture's own sshd, and
// Connect joins them into a RemoteSite. The paths come from `server`, so it must stay declared
// before them. Neither known_hosts file is created here; Trusted() writes the program's one.
SftpSiteFixture::SftpSiteFixture()
    : site_folder(server.MakeSiteFolder("site")),
      own_known_hosts(server.folder().Child("program/known_hosts")),
      user_known_hosts(server.folder().Child("user_known_hosts")) {}

SiteAddress SftpSiteFixture::Address() const {
    return {.protocol = SiteProtocol::kSftp,
            .user = server.user(),
            .host = "127.0.0.1",
            .port = server.port(),
            .root = site_folder};
}

SiteLogin SftpSiteFixture::KeyLogin() const {
    SiteLogin login;
    login.identity_file = server.client_key();
    return login;
}

std::string SftpSiteFixture::KnownHostsLine() const {
    // known_hosts puts the host in brackets when a port is given with it.
    return "[127.0.0.1]:" + std::to_string(server.port()) + " " + server.host_public_key();
}

SiteTrust SftpSiteFixture::Trusted() const {
    // The folder has to exist first, because an ofstream does not create it and would fail
    // silently. The temporary stream closes at the end of its statement, so the line is on disk
    // before a connection reads it.
    server.folder().MakeFolder("program");
    std::ofstream(own_known_hosts) << KnownHostsLine();
    SiteTrust trust;
    trust.own_known_hosts = own_known_hosts;
    trust.user_known_hosts = user_known_hosts;
    return trust;
}

SiteTrust SftpSiteFixture::Unknown() const {
    // Writes and clears nothing, so keys already in either file still count.
    SiteTrust trust;
    trust.own_known_hosts = own_known_hosts;
    trust.user_known_hosts = user_known_hosts;
    return trust;
}

std::unique_ptr<RemoteSite> SftpSiteFixture::Connect(const SiteLogin& login, const SiteTrust& trust,
                                                     const TransferLimits& limits) {
    return MakeRemoteSite(Address(), login, trust, limits, cancel);
}

std::unique_ptr<RemoteSite> SftpSiteFixture::OpenSite() {
    std::unique_ptr<RemoteSite> site = Connect(KeyLogin(), Trusted());
    const SiteResult opened = site->Open();
    // A failed expectation does not stop the test, so the site is returned even when it is not
    // open.
    EXPECT_TRUE(opened.ok()) << opened.message << "\n" << server.Log();
    return site;
}

}  // namespace vellumark::website
