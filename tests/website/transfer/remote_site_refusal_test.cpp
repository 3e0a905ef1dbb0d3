// SPDX-License-Identifier: GPL-3.0-or-later
// What each protocol refuses, and how: names that would smuggle in a command, a wrong
// password, a folder the server may not write in, a cancelled upload and a server that never
// answers, each within its deadline.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_listener.h"
#include "tests/support/remote_site_fixture.h"
#include "tests/support/site_server_rig.h"
#include "tests/support/temp_folder.h"

namespace vellumark::website {
namespace {

using testing_support::IsOk;
using testing_support::kFtpsRow;
using testing_support::kPlainFtpRow;
using testing_support::kPlainWebDavRow;
using testing_support::kWebDavRow;
using testing_support::ProtocolRow;
using testing_support::ProtocolRowName;
using testing_support::RemoteSiteTest;
using ::vellumark::testing_support::LoopbackListener;
using ::vellumark::testing_support::ReadFileOrNothing;
using ::vellumark::testing_support::SiteServerRig;
using ::vellumark::testing_support::TempFolder;
using Clock = std::chrono::steady_clock;

// Runs the same refusal checks against FTP and WebDAV, each with and without encryption, through
// the common RemoteSite interface. The fixture supplies a running server, its log and its folder
// on disk, so a test can compare the reported failure with what the server received and what
// changed. The cancel and stall tests also measure time, with a second thread that either sets the
// cancel flag or holds silent connections open. Those threads are joined before the data they
// wrote is read.
const auto kAllProtocols = ::testing::Values(kFtpsRow, kPlainFtpRow, kWebDavRow, kPlainWebDavRow);

using RefusalTest = RemoteSiteTest;

// Counts overlapping matches too, since the search resumes one character on: "aa" occurs twice in
// "aaa". The callers only compare counts taken before and after a request.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The server's log once it holds a request for `marker` made now: nginx writes a request's
// line only after answering it, so a log read straight after a call may still lack it.
std::string LogAfterMarker(RemoteSite& site, const std::function<std::string()>& log,
                           const std::string& marker) {
    // Earlier markers are still in the log, so a new one shows only as a higher count. This has to
    // be read before the request is sent.
    const std::size_t seen = Count(log(), marker);
    std::optional<std::uint64_t> size;
    // Asking for a size changes nothing on the server and still puts the marker in the log. The
    // file need not exist, as a missing one counts as success without a size.
    EXPECT_TRUE(IsOk(site.SizeOf(marker, size)));
    // Bounds the polling, so a line that is never written fails the check below instead of hanging
    // the test.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    std::string text = log();
    while (Count(text, marker) == seen && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        text = log();
    }
    EXPECT_GT(Count(text, marker), seen) << "the marker never reached the log";
    return text;
}

TEST_P(RefusalTest, NamesWithLineBreaksNeverReachTheServer) {
    const std::unique_ptr<RemoteSite> site = Opened();
    ASSERT_TRUE(site);
    // "y" is what the smuggled DELE would delete, and "x" is the valid side of both Replace calls.
    // Their contents show at the end whether either was touched.
    server().WriteSiteFile("y", "keep me");
    server().WriteSiteFile("x", "keep me too");
    const TempFolder local;
    const std::string file = local.WriteFile("picture", "bytes");
    const auto log = [this] { return ServerLog(); };
    // What one marker request adds to the log, to tell it from anything else sent.
    const std::string first = LogAfterMarker(*site, log, "marker");
    // A second marker on the same connection leaves out anything logged for connecting, so the
    // difference between the two logs is exactly one marker request. The final comparison relies
    // on each such request logging the same text.
    const std::string log_before = LogAfterMarker(*site, log, "marker");
    ASSERT_TRUE(log_before.starts_with(first));
    const std::string one_marker = log_before.substr(first.size());

    // Covers CR and LF together, each alone, and a break after a subfolder, since a check for just
    // one form or just the first path part would let others through.
    for (const std::string bad : {"x\r\nDELE y", "x\nDELE y", "x\rDELE y", "sub/x\r\nDELE /y"}) {
        std::optional<std::uint64_t> size;
        std::string bytes;
        std::vector<RemoteEntry> entries;
        // Each call that takes a remote path is listed, with Replace once for each side. The
        // lambdas capture by reference and run within this pass of the loop, while `bad` and the
        // buffers are alive.
        const std::vector<std::pair<const char*, std::function<SiteResult()>>> calls = {
            {"Upload", [&] { return site->Upload(file, bad, 0, {}); }},
            {"UploadBytes", [&] { return site->UploadBytes("z", bad); }},
            {"Replace from", [&] { return site->Replace(bad, "x"); }},
            {"Replace to", [&] { return site->Replace("x", bad); }},
            {"Remove", [&] { return site->Remove(bad); }},
            {"MakeFolders", [&] { return site->MakeFolders(bad); }},
            {"SizeOf", [&] { return site->SizeOf(bad, size); }},
            {"Download", [&] { return site->Download(bad, 100, bytes); }},
            {"DownloadHead", [&] { return site->DownloadHead(bad, 64, bytes); }},
            {"List", [&] { return site->List(bad, entries); }},
        };
        for (const auto& [what, call] : calls)
            EXPECT_EQ(call().failure, SiteFailure::kBadName) << what;
    }
    EXPECT_EQ(ReadFileOrNothing(server().site_folder() + "/y"), "keep me");
    EXPECT_EQ(ReadFileOrNothing(server().site_folder() + "/x"), "keep me too");
    // Nothing at all was sent for them: the log grew by the next marker's request alone.
    EXPECT_EQ(LogAfterMarker(*site, log, "marker"), log_before + one_marker);
}

TEST_P(RefusalTest, WrongPasswordIsAnAuthenticationFailure) {
    TransferLimits limits;
    limits.connect_seconds = 5;
    // The trust matches the server, so the password is the one thing wrong and the failure can't
    // come from the key check.
    const std::unique_ptr<RemoteSite> site = Connect(PinnedTrust(), limits, "wrong password");
    const SiteResult opened = site->Open();
    EXPECT_EQ(opened.failure, SiteFailure::kAuthentication) << opened.message;
}

TEST_P(RefusalTest, ReadOnlyFolderIsRefusedNamingTheFile) {
    const std::unique_ptr<RemoteSite> site = Opened();
    ASSERT_TRUE(site);
    // The order matters: the folder is made writable, gets its file, and is then set read-only by
    // the second MakeSiteFolder call. Locked first, it could not take old.jpg.
    server().MakeSiteFolder("locked");
    server().WriteSiteFile("locked/old.jpg", "old");
    server().MakeSiteFolder("locked", false);
    server().WriteSiteFile("new.jpg", "new");

    const SiteResult upload = site->UploadBytes("bytes", "locked/a.jpg");
    EXPECT_EQ(upload.failure, SiteFailure::kRefused) << upload.message;
    EXPECT_NE(upload.message.find("locked/a.jpg"), std::string::npos) << upload.message;

    // The source lies outside the locked folder, so the refusal comes from the target, and the
    // message has to name the target.
    const SiteResult replace = site->Replace("new.jpg", "locked/old.jpg");
    EXPECT_EQ(replace.failure, SiteFailure::kRefused) << replace.message;
    EXPECT_NE(replace.message.find("locked/old.jpg"), std::string::npos) << replace.message;

    const SiteResult remove = site->Remove("locked/old.jpg");
    EXPECT_EQ(remove.failure, SiteFailure::kRefused) << remove.message;
    EXPECT_NE(remove.message.find("locked/old.jpg"), std::string::npos) << remove.message;
    // A refused replace or remove must leave the old file whole, not half done.
    EXPECT_EQ(ReadFileOrNothing(server().site_folder() + "/locked/old.jpg"), "old");

    const SiteResult folder = site->MakeFolders("locked/sub");
    EXPECT_EQ(folder.failure, SiteFailure::kRefused) << folder.message;
    EXPECT_FALSE(std::filesystem::exists(server().site_folder() + "/locked/sub"));
}

TEST_P(RefusalTest, CancelEndsAnUploadQuickly) {
    TransferLimits limits;
    limits.connect_seconds = 5;
    // Slow enough that the upload is still under way when the flag is set.
    limits.max_bytes_per_second = std::uint64_t{256} * 1024;
    const std::unique_ptr<RemoteSite> site =
        Connect(PinnedTrust(), limits, std::string(SiteServerRig::kPassword));
    ASSERT_TRUE(IsOk(site->Open()));
    const TempFolder local;
    // 16 MiB at 256 KiB a second would take 64 seconds, so the upload can't finish before the flag
    // is set.
    const std::string file = local.WriteFile("big", std::string(16 << 20, 'b'));

    // The user stops the run from another thread (the window's) while the upload is under
    // way, as the flag is set in the program.
    std::atomic<std::uint64_t> sent{0};
    // Not atomic: the user thread writes it and this thread reads it only after join(), which
    // orders the two.
    Clock::time_point cancelled_at{};
    std::thread user([&] {
        // If the upload fails early, `sent` never reaches 64 KiB. The limit makes the thread end
        // anyway, so join() returns.
        const auto give_up = Clock::now() + std::chrono::seconds(20);
        while (sent.load() < std::uint64_t{64} * 1024 && Clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Taken before the flag is set, so the measured time can't come out shorter than the real
        // delay.
        cancelled_at = Clock::now();
        cancel_ = true;
    });
    const SiteResult upload =
        site->Upload(file, "big.part", 0, [&](std::uint64_t bytes) { sent += bytes; });
    // Taken before join(), so waiting for the thread does not count as part of the upload's delay.
    const auto returned_at = Clock::now();
    user.join();
    EXPECT_EQ(upload.failure, SiteFailure::kCancelled) << upload.message;
    // Shows that the cancel came in the middle of a transfer and not through the 20-second limit
    // of the waiting thread.
    EXPECT_GE(sent.load(), std::uint64_t{64} * 1024);
    EXPECT_LT(returned_at - cancelled_at, std::chrono::milliseconds(2500));
}

INSTANTIATE_TEST_SUITE_P(Protocols, RefusalTest, kAllProtocols, ProtocolRowName);

// A server that takes the connection and then never says a word.
class StalledServerTest : public ::testing::TestWithParam<ProtocolRow> {};

TEST_P(StalledServerTest, OpenGivesUpWithinTheConnectDeadline) {
    LoopbackListener listener;
    std::vector<int> held;
    // Keeps each accepted connection open and silent. Closing it would give the client an error at
    // once, and the deadline would go untested. The loop ends when Accept returns a negative value
    // after Stop().
    std::thread holder([&] {
        for (int fd = listener.Accept(); fd >= 0; fd = listener.Accept())
            held.push_back(fd);
    });
    TransferLimits limits;
    limits.connect_seconds = 2;
    limits.stall_seconds = 2;
    // Stays false throughout, so nothing but the time limits can end Open().
    const std::atomic<bool> cancel{false};
    SiteTrust trust;
    trust.pinned_public_key = "sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    SiteLogin login;
    login.password = "secret";
    const std::unique_ptr<RemoteSite> site = MakeRemoteSite({.protocol = GetParam().protocol,
                                                             .user = "alice",
                                                             .host = "127.0.0.1",
                                                             .port = listener.port(),
                                                             .root = "/site"},
                                                            login, trust, limits, cancel);

    const auto started = Clock::now();
    const SiteResult opened = site->Open();
    const auto took = Clock::now() - started;
    // Stop first, so the thread leaves Accept; then join, so `held` is no longer written; only
    // then are the descriptors closed.
    listener.Stop();
    holder.join();
    for (const int fd : held)
        ::close(fd);

    EXPECT_EQ(opened.failure, SiteFailure::kTransient) << opened.message;
    // The lower bound shows that Open() really waited for its 2 seconds, less a little for timer
    // rounding, and did not fail at once for another reason. The upper bound leaves slack for a
    // busy machine.
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::milliseconds(4500));
}

INSTANTIATE_TEST_SUITE_P(Protocols, StalledServerTest, kAllProtocols, ProtocolRowName);

}  // namespace
}  // namespace vellumark::website
