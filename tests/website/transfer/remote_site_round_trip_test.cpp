// SPDX-License-Identifier: GPL-3.0-or-later
// Each protocol against a real server: a file goes up under a temporary name, is renamed over
// the file it replaces, is listed, sized, read back and removed, with names that URL and FTP
// command syntax give a meaning of their own.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/nginx_dav_server.h"
#include "tests/support/remote_site_fixture.h"
#include "tests/support/site_server_rig.h"
#include "tests/support/temp_folder.h"
#include "website/transfer/curl_connection.h"
#include "website/transfer/curl_io.h"

namespace vellumark::website {
namespace {

using testing_support::IsOk;
using testing_support::kFtpsRow;
using testing_support::kPlainFtpRow;
using testing_support::kPlainWebDavRow;
using testing_support::kWebDavRow;
using testing_support::ProtocolRowName;
using testing_support::RemoteSiteTest;
using ::vellumark::testing_support::ReadFileOrNothing;
using ::vellumark::testing_support::TempFolder;

// Drives RemoteSite against live servers and checks each result twice where it can, through the
// protocol and on the server's disk. The main test takes each odd name through upload, rename,
// size and download, then lists and removes them all. Others cover transfers from memory, size
// limits, missing files and resumed FTP uploads. The last test publishes over WebDAV and fetches
// the page through the server's plain HTTP port, as a visitor would. Each site has to be opened
// before it is used.
const std::vector<std::string> kOddNames = {"a b.jpg",  "it's.jpg", "100%.jpg",    "#1.jpg",
                                            "why?.jpg", "-rf.jpg",  "caf\xE9.jpg", "x;y=z.jpg"};

using RoundTripTest = RemoteSiteTest;

TEST_P(RoundTripTest, CarriesOddNamesUpRenamesListsReadsAndRemoves) {
    const std::unique_ptr<RemoteSite> site = Opened();
    ASSERT_TRUE(site);
    // Two levels in one call, so the missing parent has to be made as well.
    ASSERT_TRUE(IsOk(site->MakeFolders("new folder/sub")));
    // Making folders that are there already is no fault.
    ASSERT_TRUE(IsOk(site->MakeFolders("new folder/sub")));

    const TempFolder local;
    for (const std::string& name : kOddNames) {
        const std::string path = "new folder/sub/" + name;
        // The contents include the name, so bytes that end up under the wrong name are noticed.
        const std::string contents = "the new bytes of " + name;
        // The file of that name already there, which the rename replaces.
        server().WriteSiteFile(path, "old");
        std::uint64_t reported = 0;
        ASSERT_TRUE(IsOk(site->Upload(local.WriteFile("upload", contents), path + ".part", 0,
                                      [&reported](std::uint64_t bytes) { reported += bytes; })))
            << name;
        // The callback receives increments, not running totals, so their sum must be the file's
        // size, with nothing reported twice.
        EXPECT_EQ(reported, contents.size()) << name;
        ASSERT_TRUE(IsOk(site->Replace(path + ".part", path))) << name;

        std::optional<std::uint64_t> size;
        ASSERT_TRUE(IsOk(site->SizeOf(path, size))) << name;
        EXPECT_EQ(size, contents.size()) << name;
        std::string downloaded;
        ASSERT_TRUE(IsOk(site->Download(path, 1024, downloaded))) << name;
        EXPECT_EQ(downloaded, contents) << name;
        // Reading the disk directly catches a name that is encoded wrongly in the same way for
        // upload and download, which the round trip alone would not show.
        EXPECT_EQ(ReadFileOrNothing(server().site_folder() + "/" + path), contents) << name;
        EXPECT_FALSE(std::filesystem::exists(server().site_folder() + "/" + path + ".part"));
    }

    std::vector<RemoteEntry> entries;
    ASSERT_TRUE(IsOk(site->List("new folder/sub", entries)));
    std::vector<std::string> names;
    for (const RemoteEntry& entry : entries) {
        names.push_back(entry.name);
        EXPECT_FALSE(entry.is_folder) << entry.name;
        // The size follows from the name: "a b.jpg" has 7 characters and the text before it 17, so
        // 24 bytes. This ties each size to its own entry.
        EXPECT_EQ(entry.size, ("the new bytes of " + entry.name).size()) << entry.name;
    }
    std::vector<std::string> expected = kOddNames;
    // The test does not count on any order of a listing, so both sides are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);

    // An empty path lists the site's root. `entries` still holds the eight files from before, so a
    // count of 1 also shows that List replaces its contents.
    ASSERT_TRUE(IsOk(site->List("", entries)));
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].name, "new folder");
    EXPECT_TRUE(entries[0].is_folder);

    for (const std::string& name : kOddNames) {
        const std::string path = "new folder/sub/" + name;
        ASSERT_TRUE(IsOk(site->Remove(path))) << name;
        // Starts with a value so that SizeOf must clear it itself; an untouched optional would
        // pass the check by accident.
        std::optional<std::uint64_t> size = 1;
        ASSERT_TRUE(IsOk(site->SizeOf(path, size))) << name;
        EXPECT_EQ(size, std::nullopt) << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(server().site_folder() + "/new folder/sub"));
}

TEST_P(RoundTripTest, SendsBytesHeldInMemoryAndReadsThemBackOnlyWithinTheLimit) {
    const std::unique_ptr<RemoteSite> site = Opened();
    ASSERT_TRUE(site);
    const std::string record(5000, 'r');
    ASSERT_TRUE(IsOk(site->UploadBytes(record, "record.json")));
    EXPECT_EQ(ReadFileOrNothing(server().site_folder() + "/record.json"), record);

    std::string bytes;
    // The limit is inclusive: 5000 bytes may be read with a limit of 5000, while the next call
    // allows 4999 and is refused.
    ASSERT_TRUE(IsOk(site->Download("record.json", record.size(), bytes)));
    EXPECT_EQ(bytes, record);
    const SiteResult too_large = site->Download("record.json", record.size() - 1, bytes);
    EXPECT_EQ(too_large.failure, SiteFailure::kRefused) << too_large.message;
    // The buffer held the whole record from the call before, so it must be emptied on refusal,
    // leaving neither old nor partial data.
    EXPECT_TRUE(bytes.empty());

    // The head alone, and the connection still in step after a transfer cut short.
    std::string numbered;
    // Counting numbers make the text differ from place to place, so a head taken from the wrong
    // offset shows, which a run of equal letters would hide.
    for (int i = 0; numbered.size() < 5000; ++i)
        numbered += std::to_string(i) + ",";
    ASSERT_TRUE(IsOk(site->UploadBytes(numbered, "numbered.json")));
    // Head and full download alternate twice, so leftovers of a shortened transfer would spoil the
    // next one in either direction.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(IsOk(site->DownloadHead("numbered.json", 64, bytes)));
        EXPECT_EQ(bytes, numbered.substr(0, 64));
        ASSERT_TRUE(IsOk(site->Download("numbered.json", numbered.size(), bytes)));
        EXPECT_EQ(bytes, numbered);
    }
    ASSERT_TRUE(IsOk(site->UploadBytes("short", "short.json")));
    // A limit above the file's length is no fault: 64 bytes are asked for and the 5 that exist
    // come back.
    ASSERT_TRUE(IsOk(site->DownloadHead("short.json", 64, bytes)));
    EXPECT_EQ(bytes, "short");
    EXPECT_EQ(site->DownloadHead("missing.json", 64, bytes).failure, SiteFailure::kRefused);

    // An empty file is a file too.
    ASSERT_TRUE(IsOk(site->UploadBytes("", "empty")));
    std::optional<std::uint64_t> size;
    ASSERT_TRUE(IsOk(site->SizeOf("empty", size)));
    // Size 0 and no size are different answers: an empty file exists, a missing one gives nullopt.
    EXPECT_EQ(size, 0U);
}

TEST_P(RoundTripTest, MissingFilesHaveNoSizeAndCannotBeRead) {
    const std::unique_ptr<RemoteSite> site = Opened();
    ASSERT_TRUE(site);
    server().MakeSiteFolder("folder");
    // A missing file, a missing parent folder and a folder in place of a file all succeed without
    // a size. Reading or listing something missing is refused instead, as the checks below show.
    for (const char* path : {"missing.jpg", "no/such/folder.jpg", "folder"}) {
        std::optional<std::uint64_t> size = 1;
        ASSERT_TRUE(IsOk(site->SizeOf(path, size))) << path;
        EXPECT_EQ(size, std::nullopt) << path;
    }
    std::string bytes;
    EXPECT_EQ(site->Download("missing.jpg", 100, bytes).failure, SiteFailure::kRefused);
    std::vector<RemoteEntry> entries;
    EXPECT_EQ(site->List("no such folder", entries).failure, SiteFailure::kRefused);
}

INSTANTIATE_TEST_SUITE_P(Protocols, RoundTripTest,
                         ::testing::Values(kFtpsRow, kPlainFtpRow, kWebDavRow, kPlainWebDavRow),
                         ProtocolRowName);

using FtpResumeTest = RemoteSiteTest;

TEST_P(FtpResumeTest, AppendsOnlyAfterExactlyTheBytesAlreadyThere) {
    const std::unique_ptr<RemoteSite> site = Opened();
    ASSERT_TRUE(site);
    const TempFolder local;
    const std::string contents = "0123456789abcdefghij";
    const std::string file = local.WriteFile("picture", contents);

    // The server holds exactly the first 10 of 20 bytes, matching the offset passed to Upload, so
    // only "abcdefghij" is left to send.
    server().WriteSiteFile("resumed.jpg", contents.substr(0, 10));
    ASSERT_TRUE(IsOk(site->Upload(file, "resumed.jpg", 10, {})));
    EXPECT_EQ(ReadFileOrNothing(server().site_folder() + "/resumed.jpg"), contents);
    // The file would look the same after a full upload, so the log has to show that the append
    // command was used.
    EXPECT_NE(ServerLog().find("APPE"), std::string::npos);

    // The caller's offset is not what the server holds: the file starts afresh.
    server().WriteSiteFile("restarted.jpg", "XYZ");
    // The server holds 3 bytes, not 10. Appending from the offset would leave "XYZabcdefghij", so
    // the whole file must be sent again.
    ASSERT_TRUE(IsOk(site->Upload(file, "restarted.jpg", 10, {})));
    EXPECT_EQ(ReadFileOrNothing(server().site_folder() + "/restarted.jpg"), contents);
}

INSTANTIATE_TEST_SUITE_P(Protocols, FtpResumeTest, ::testing::Values(kFtpsRow, kPlainFtpRow),
                         ProtocolRowName);

}  // namespace
}  // namespace vellumark::website

namespace vellumark::website {
namespace {

// What a visitor's browser gets for `url_path` from the rig's plain-http port: the body, or
// "" with `status` other than 200.
std::string VisitorGet(std::uint16_t port, const std::string& url_path, long& status) {
    const CurlEasy handle = MakeCurlEasy();
    // Takes at most 1 MiB of body, far more than the small pages fetched below.
    BoundedSink sink(1 << 20);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + url_path;
    curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, 10L);
    sink.Attach(handle.get());
    // Cleared first, so a transfer that fails leaves 0, which no HTTP answer has, and not the
    // status of an earlier call.
    status = 0;
    if (curl_easy_perform(handle.get()) != CURLE_OK) return {};
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
    return sink.bytes();
}

// Uploads through the WebDAV port with a login, then reads through the visitor port with none. It
// starts its own server because it needs both ports, which the protocol rows do not deal with.
TEST(NginxVisitorPortTest, ServesWhatWasPublishedWithoutALogin) {
    const ::vellumark::testing_support::NginxDavServer server;
    const std::atomic<bool> cancel{false};
    SiteLogin login;
    login.password = std::string(::vellumark::testing_support::NginxDavServer::kPassword);
    SiteTrust trust;
    // The pin comes from the running server, so the encrypted connection is accepted for this
    // server's key.
    trust.pinned_public_key = server.public_key_pin();
    const std::unique_ptr<RemoteSite> site =
        MakeRemoteSite({.protocol = SiteProtocol::kWebDav,
                        .user = std::string(::vellumark::testing_support::NginxDavServer::kUser),
                        .host = "127.0.0.1",
                        .port = server.dav_port(),
                        .root = ::vellumark::testing_support::NginxDavServer::site_root()},
                       login, trust, TransferLimits{}, cancel);
    ASSERT_TRUE(testing_support::IsOk(site->Open()));
    ASSERT_TRUE(testing_support::IsOk(site->MakeFolders("a b")));
    ASSERT_TRUE(testing_support::IsOk(site->UploadBytes("<p>hello</p>", "a b/index.html")));

    long status = 0;
    // The upload used the plain path "a b/index.html" and the visitor asks for "a%20b", so the
    // folder must have been stored with a real space.
    EXPECT_EQ(VisitorGet(server.visitor_port(), "/site/a%20b/index.html", status), "<p>hello</p>");
    EXPECT_EQ(status, 200);
    // The body is ignored, since an error page may have any text; the 404 shows that the port
    // answers and the file is absent.
    VisitorGet(server.visitor_port(), "/site/a%20b/missing.html", status);
    EXPECT_EQ(status, 404);
}

}  // namespace
}  // namespace vellumark::website
