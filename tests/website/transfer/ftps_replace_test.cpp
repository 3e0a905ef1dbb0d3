// SPDX-License-Identifier: GPL-3.0-or-later
// Renaming into place on an FTP server that will not rename over an existing file.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/proftpd_server.h"
#include "tests/support/remote_site_fixture.h"
#include "website/transfer/remote_site.h"

namespace vellumark::website {
namespace {

using testing_support::IsOk;
using ::vellumark::testing_support::ProftpdServer;
using ::vellumark::testing_support::ReadFileOrNothing;

TEST(FtpsReplaceTest, RemovesTheOldFileFirstOnlyWhereTheServerWillNotRenameOverIt) {
    const ProftpdServer server(/*tls=*/true, /*allow_overwrite=*/false);
    const std::atomic<bool> cancel{false};
    SiteLogin login;
    login.password = std::string(ProftpdServer::kPassword);
    SiteTrust trust;
    trust.pinned_public_key = server.public_key_pin();
    TransferLimits limits;
    limits.connect_seconds = 5;
    const std::unique_ptr<RemoteSite> site =
        MakeRemoteSite({.protocol = SiteProtocol::kFtps,
                        .user = std::string(ProftpdServer::kUser),
                        .host = "127.0.0.1",
                        .port = server.port(),
                        .root = server.site_root()},
                       login, trust, limits, cancel);
    ASSERT_TRUE(IsOk(site->Open()));
    server.WriteSiteFile("page.html", "old page");
    server.WriteSiteFile("page.html.part", "new page");

    ASSERT_TRUE(IsOk(site->Replace("page.html.part", "page.html")));
    EXPECT_EQ(ReadFileOrNothing(server.site_folder() + "/page.html"), "new page");
    EXPECT_FALSE(std::filesystem::exists(server.site_folder() + "/page.html.part"));

    // A rename refused for another reason (nothing to rename) must not cost the file in place.
    const SiteResult missing = site->Replace("gone.part", "page.html");
    EXPECT_EQ(missing.failure, SiteFailure::kRefused) << missing.message;
    EXPECT_EQ(ReadFileOrNothing(server.site_folder() + "/page.html"), "new page");
}

}  // namespace
}  // namespace vellumark::website
