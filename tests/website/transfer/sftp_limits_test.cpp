// SPDX-License-Identifier: GPL-3.0-or-later
// What an SFTP connection refuses before it sends anything, and how fast it gives up or stops:
// a name that cannot be sent safely, a server that never answers, a cancelled upload.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/temp_folder.h"
#include "tests/website/transfer/sftp_site_fixture.h"

namespace vellumark::website {
namespace {

using Clock = std::chrono::steady_clock;
using testing_support::LoopbackListener;

// A server that takes connections, counts them and never says a word.
class SilentServer {
public:
    // The thread uses the other members as soon as it starts, so thread_ must stay the last one
    // declared: members are initialized in order of declaration.
    SilentServer()
        : thread_([this] {
              while (true) {
                  const int fd = listener_.Accept();
                  // This is the loop's only way out, and the destructor relies on it: Accept() has
                  // to return a negative value once the listener is stopped, or the join would
                  // wait forever.
                  if (fd < 0) return;
                  ++accepted_;
                  // The socket stays open on purpose. Closing it would tell the client that the
                  // connection had ended, and it would no longer have to time out on silence.
                  held_.push_back(fd);
              }
          }) {}
    ~SilentServer() {
        // Stop comes first so that the thread can leave Accept(), and the join comes before the
        // loop so that held_ no longer changes while it is read.
        listener_.Stop();
        thread_.join();
        for (const int fd : held_)
            ::close(fd);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::uint16_t port() const { return listener_.port(); }
    int accepted() const { return accepted_.load(); }

private:
    LoopbackListener listener_;
    std::atomic<int> accepted_{0};
    std::vector<int> held_;  // only the server's thread touches it until the join
    std::thread thread_;
};

// The flag is passed on by reference, so callers declare it before the site and it is destroyed
// after it.
std::unique_ptr<RemoteSite> SiteAt(std::uint16_t port, const std::atomic<bool>& cancel,
                                   long connect_seconds) {
    const SiteAddress address{.protocol = SiteProtocol::kSftp,
                              .user = "nobody",
                              .host = "127.0.0.1",
                              .port = port,
                              .root = "/srv/site"};
    TransferLimits limits;
    limits.connect_seconds = connect_seconds;
    return MakeRemoteSite(address, SiteLogin{"password", "", false}, SiteTrust{}, limits, cancel);
}

// The site is never opened here, so each call could try to connect by itself; the count of
// accepted connections at the end shows that none did.
TEST(SftpNamesTest, NamesThatCannotBeSentSafelyAreRefusedBeforeConnecting) {
    const SilentServer server;
    const std::atomic<bool> cancel{false};
    std::unique_ptr<RemoteSite> site = SiteAt(server.port(), cancel, 2);
    // Four kinds of bad name: control characters, "." or ".." as a whole path component, an
    // absolute path, and an empty component, as in "a//b" or the empty name.
    const std::vector<std::string> bad_names = {
        "line\nfeed", "../x", "a/../x",    "a/..", "./x",     "x/.",
        "/absolute",  "a//b", "tab\there", "cr\r", "del\x7f", "",
    };
    std::string bytes;
    std::optional<std::uint64_t> size;
    std::vector<RemoteEntry> entries;
    using Operation = std::function<SiteResult(const std::string&)>;
    // Replace appears twice, each time with "ok" as the other argument, so that a check of only
    // one of its two names would be noticed.
    const std::vector<std::pair<std::string, Operation>> operations = {
        {"Upload",
         [&](const std::string& name) { return site->Upload("/etc/hostname", name, 0, {}); }},
        {"UploadBytes", [&](const std::string& name) { return site->UploadBytes("x", name); }},
        {"Replace from", [&](const std::string& name) { return site->Replace(name, "ok"); }},
        {"Replace to", [&](const std::string& name) { return site->Replace("ok", name); }},
        {"Remove", [&](const std::string& name) { return site->Remove(name); }},
        {"SizeOf", [&](const std::string& name) { return site->SizeOf(name, size); }},
        {"Download", [&](const std::string& name) { return site->Download(name, 10, bytes); }},
        {"DownloadHead",
         [&](const std::string& name) { return site->DownloadHead(name, 64, bytes); }},
    };
    for (const std::string& name : bad_names) {
        for (const auto& [what, operation] : operations) {
            SCOPED_TRACE(std::string(what).append(" of \"").append(name).append("\""));
            const SiteResult result = operation(name);
            EXPECT_EQ(result.failure, SiteFailure::kBadName) << result.message;
            // For "line\nfeed" this means the message cannot repeat the name as it is: a raw line
            // feed would split the message.
            EXPECT_EQ(result.message.find('\n'), std::string::npos) << result.message;
        }
        // The root ("") is a folder that may be listed or made; every other bad name is not.
        if (name.empty()) continue;
        SCOPED_TRACE("folder \"" + name + "\"");
        EXPECT_EQ(site->List(name, entries).failure, SiteFailure::kBadName);
        EXPECT_EQ(site->MakeFolders(name).failure, SiteFailure::kBadName);
    }
    EXPECT_EQ(server.accepted(), 0);
}

TEST(SftpDeadlineTest, ServerThatNeverSpeaksFailsWithinTheConnectDeadline) {
    const SilentServer server;
    const std::atomic<bool> cancel{false};
    constexpr long kConnectSeconds = 2;
    std::unique_ptr<RemoteSite> site = SiteAt(server.port(), cancel, kConnectSeconds);
    const auto started = Clock::now();
    const SiteResult result = site->Open();
    const auto took = Clock::now() - started;
    EXPECT_EQ(result.failure, SiteFailure::kTransient) << result.message;
    // The TCP connection was made, so the failure comes from waiting for the server to speak, and
    // Open() did not try a second time.
    EXPECT_EQ(server.accepted(), 1);
    // Two seconds of slack on top of the deadline, so 4 in all, for a slow machine.
    EXPECT_LT(took, std::chrono::seconds(kConnectSeconds + 2));
}

class SftpTransferTest : public SftpSiteFixture {
protected:
    // A local file of `size` bytes that differ from place to place.
    std::string MakeLocalFile(std::size_t size) const {
        std::string bytes(size, '\0');
        // The pattern starts 0, 247, 238 and repeats only every 8192 bytes, so data written at a
        // wrong offset shows up unless it is off by a multiple of that.
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 7919U) >> 5U);
        return local.WriteFile("local.bin", bytes);
    }
    testing_support::TempFolder local;
};

TEST_F(SftpTransferTest, UploadContinuesAPartialCopyAndReportsWhatItSent) {
    const std::string file = MakeLocalFile(300000);
    const std::string whole = testing_support::ReadWholeFile(file).value_or("");
    std::unique_ptr<RemoteSite> site = OpenSite();
    ASSERT_TRUE(site->UploadBytes(std::string_view(whole).substr(0, 120000), "big.part").ok());

    std::uint64_t reported = 0;
    // The offset equals the size of the partial copy. Sending the file from its start instead
    // would be noticed, as 120000 is not a multiple of the pattern's 8192 bytes.
    const SiteResult sent =
        site->Upload(file, "big.part", 120000, [&](std::uint64_t bytes) { reported += bytes; });
    ASSERT_TRUE(sent.ok()) << sent.message;
    EXPECT_EQ(testing_support::ReadWholeFile(site_folder + "/big.part"), whole);
    // The callback gets the bytes of each step, not a running total, and the part already there is
    // not counted: 300000 - 120000 = 180000.
    EXPECT_EQ(reported, 180000U);
    std::optional<std::uint64_t> size;
    ASSERT_TRUE(site->SizeOf("big.part", size).ok());
    EXPECT_EQ(size, whole.size());
}

TEST_F(SftpTransferTest, DownloadLargerThanAllowedIsRefusedNotCut) {
    std::unique_ptr<RemoteSite> site = OpenSite();
    ASSERT_TRUE(site->UploadBytes(std::string(5000, 'r'), "record").ok());
    std::string bytes;
    // One byte below the file's size, then exactly its size: the limit is inclusive, and a refused
    // download leaves no partial data in `bytes`.
    const SiteResult refused = site->Download("record", 4999, bytes);
    EXPECT_EQ(refused.failure, SiteFailure::kRefused) << refused.message;
    EXPECT_TRUE(bytes.empty());
    const SiteResult read = site->Download("record", 5000, bytes);
    EXPECT_TRUE(read.ok()) << read.message;
    EXPECT_EQ(bytes.size(), 5000U);
}

TEST_F(SftpTransferTest, DownloadHeadReadsOnlyTheFirstBytes) {
    std::unique_ptr<RemoteSite> site = OpenSite();
    std::string numbered;
    // Gives "0,1,2," and so on, so that bytes from another place differ. The text ends at exactly
    // 5000 bytes (20 + 270 + 3600 + 222 * 5), which the Download limit below depends on.
    for (int i = 0; numbered.size() < 5000; ++i)
        numbered += std::to_string(i) + ",";
    ASSERT_TRUE(site->UploadBytes(numbered, "record").ok());
    ASSERT_TRUE(site->UploadBytes("short", "short").ok());
    std::string bytes;
    // Two rounds on one connection, so a head read must not shorten the full download after it,
    // nor the download affect the next head read.
    for (int round = 0; round < 2; ++round) {
        const SiteResult head = site->DownloadHead("record", 64, bytes);
        ASSERT_TRUE(head.ok()) << head.message;
        EXPECT_EQ(bytes, numbered.substr(0, 64));
        ASSERT_TRUE(site->Download("record", 5000, bytes).ok());
        EXPECT_EQ(bytes, numbered);
    }
    // Asking for more than the file holds is no error; the whole file comes back.
    ASSERT_TRUE(site->DownloadHead("short", 64, bytes).ok());
    EXPECT_EQ(bytes, "short");
    EXPECT_EQ(site->DownloadHead("missing", 64, bytes).failure, SiteFailure::kRefused);
}

TEST_F(SftpTransferTest, CancelMidUploadStopsQuickly) {
    const std::string file = MakeLocalFile(std::size_t{32} * 1024U * 1024U);
    TransferLimits slow;
    // At 2 MiB per second the 32 MiB would take about 16 seconds, so the upload is still far from
    // done when it is cancelled.
    slow.max_bytes_per_second = std::uint64_t{2} * 1024U * 1024U;
    std::unique_ptr<RemoteSite> site = Connect(KeyLogin(), Trusted(), slow);
    ASSERT_TRUE(site->Open().ok());

    std::uint64_t reported = 0;
    Clock::time_point cancelled_at{};
    const SiteResult result = site->Upload(file, "huge.part", 0, [&](std::uint64_t bytes) {
        reported += bytes;
        // Cancels from inside the upload once more than 1 MiB is reported. The check of the flag
        // keeps the time of the first cancel if further callbacks arrive.
        if (reported > std::uint64_t{1024} * 1024U && !cancel.load()) {
            cancelled_at = Clock::now();
            cancel = true;
        }
    });
    const auto stopping = Clock::now() - cancelled_at;
    EXPECT_EQ(result.failure, SiteFailure::kCancelled) << result.message;
    EXPECT_TRUE(cancel.load());
    EXPECT_LT(stopping, std::chrono::milliseconds(1500));
    // A quarter of the file: the upload must really have been cut short, not just reported as
    // cancelled after sending everything.
    EXPECT_LT(reported, std::uint64_t{8} * 1024U * 1024U);
}

}  // namespace
}  // namespace vellumark::website
