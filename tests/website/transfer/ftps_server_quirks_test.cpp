// SPDX-License-Identifier: GPL-3.0-or-later
// What some hosts' FTP servers do differently: no renaming over an existing file, no MLSD.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/proftpd_server.h"
#include "tests/support/remote_site_fixture.h"
#include "website/transfer/remote_site.h"

namespace vellumark::website {
namespace {

using testing_support::IsOk;
using ::vellumark::testing_support::ProftpdOptions;
using ::vellumark::testing_support::ProftpdServer;
using ::vellumark::testing_support::ReadFileOrNothing;

std::unique_ptr<RemoteSite> OpenSite(const ProftpdServer& server, const std::atomic<bool>& cancel) {
    SiteLogin login;
    login.password = std::string(ProftpdServer::kPassword);
    SiteTrust trust;
    trust.pinned_public_key = server.public_key_pin();
    TransferLimits limits;
    limits.connect_seconds = 5;
    std::unique_ptr<RemoteSite> site = MakeRemoteSite({.protocol = SiteProtocol::kFtps,
                                                       .user = std::string(ProftpdServer::kUser),
                                                       .host = "127.0.0.1",
                                                       .port = server.port(),
                                                       .root = server.site_root()},
                                                      login, trust, limits, cancel);
    EXPECT_TRUE(IsOk(site->Open()));
    return site;
}

// How many lines of the server's command log give `command`.
int CommandsNamed(const std::string& log, std::string_view command) {
    int count = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        count += line.starts_with(command) ? 1 : 0;
    return count;
}

TEST(FtpsServerQuirksTest, RemovesTheOldFileFirstOnlyWhereTheServerWillNotRenameOverIt) {
    const ProftpdServer server({.allow_overwrite = false});
    const std::atomic<bool> cancel{false};
    const std::unique_ptr<RemoteSite> site = OpenSite(server, cancel);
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

// Without MLSD a folder is read from LIST's "ls -l" lines, with every name and size; MLSD is
// not asked again on that connection, and a missing folder is still told apart.
TEST(FtpsServerQuirksTest, ListsWithListWhereTheServerRefusesMlsd) {
    const ProftpdServer server({.mlsd = false});
    const std::atomic<bool> cancel{false};
    const std::unique_ptr<RemoteSite> site = OpenSite(server, cancel);
    std::filesystem::create_directories(server.site_folder() + "/g/full/sub folder");
    server.WriteSiteFile("g/full/photo one.jpg", std::string(12345, 'x'));
    server.WriteSiteFile("g/full/-dash.jpg", "abc");

    for (int round = 0; round < 2; ++round) {
        std::vector<RemoteEntry> entries;
        ASSERT_TRUE(IsOk(site->List("g/full", entries)));
        std::sort(entries.begin(), entries.end(),
                  [](const RemoteEntry& a, const RemoteEntry& b) { return a.name < b.name; });
        ASSERT_EQ(entries.size(), 3U);
        EXPECT_EQ(entries[0].name, "-dash.jpg");
        EXPECT_EQ(entries[0].size, 3U);
        EXPECT_EQ(entries[1].name, "photo one.jpg");
        EXPECT_EQ(entries[1].size, 12345U);
        EXPECT_FALSE(entries[1].is_folder);
        EXPECT_EQ(entries[2].name, "sub folder");
        EXPECT_TRUE(entries[2].is_folder);
    }
    std::vector<RemoteEntry> entries;
    const SiteResult missing = site->List("g/none", entries);
    EXPECT_EQ(missing.failure, SiteFailure::kRefused) << missing.message;

    EXPECT_EQ(CommandsNamed(server.CommandLog(), "MLSD"), 1);
}

}  // namespace
}  // namespace vellumark::website
