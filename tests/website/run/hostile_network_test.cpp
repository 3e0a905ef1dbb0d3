// SPDX-License-Identifier: GPL-3.0-or-later
// Whole publishing runs against a real sshd behind a relay that misbehaves as bad networks and
// servers do: a connection dropped mid-file, one that stalls, one that drips, and a server that
// will not rename a file into place. Whatever happens, the site never shows a broken file, the
// run ends within its deadlines, and the record claims only what arrived.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/sshd_server.h"
#include "tests/support/tcp_relay.h"
#include "tests/support/temp_folder.h"
#include "website/model/publish_record.h"
#include "website/run/publish_pass.h"

namespace vellumark::website {
namespace {

using testing_support::ReadWholeFile;
using testing_support::RelayFault;
using testing_support::SshdServer;
using testing_support::TcpRelay;
using testing_support::TempFolder;

constexpr std::uint64_t kPictureBytes = std::uint64_t{2} << 20U;  // 2 MiB
const std::vector<std::string> kNames = {"a.jpg", "b.jpg", "c.jpg"};

class SilentView final : public PublishView {
public:
    void Say(std::string_view line) override { said += std::string(line) + "\n"; }
    void Warn(std::string_view line) override { said += "warning: " + std::string(line) + "\n"; }
    void Progress(const SendProgress& /*progress*/) override {}
    void ProgressEnded() override {}
    std::string said;
};

// Different bytes for each picture, so that a file put together from the wrong parts shows.
std::string PictureBytes(const std::string& name) {
    std::string bytes(kPictureBytes, '\0');
    std::uint32_t state = 2166136261U;
    for (const char c : name)
        state = (state ^ static_cast<unsigned char>(c)) * 16777619U;
    for (char& byte : bytes) {
        state = state * 1664525U + 1013904223U;
        byte = static_cast<char>(state >> 24U);
    }
    return bytes;
}

class HostileNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        local_.MakeFolder("full");
        local_.MakeFolder("thumbs");
        for (const std::string& name : kNames) {
            local_.WriteFile("full/" + name, PictureBytes(name));
            local_.WriteFile("thumbs/" + name, "thumbnail of " + name);
        }
        site_ = server_.MakeSiteFolder("www");
    }

    PublishOutcome Publish() {
        PublishRequest request;
        request.site = {SiteProtocol::kSftp, server_.user(), "127.0.0.1", relay_.port(), site_};
        request.login.identity_file = server_.client_key();
        request.trust.own_known_hosts = local_.Child("known_hosts");
        request.trust.accept_host_key = server_.host_key_fingerprint();
        request.limits.connect_seconds = 5;
        request.limits.stall_seconds = 2;  // below 1 KiB/s for 2 s: dropped
        request.web_address = "https://example.org";
        request.pictures_folder = local_.Child("full");
        request.thumbnails_folder = local_.Child("thumbs");
        request.options.PictureAlias = "/g/full/";
        request.options.ThumbnailAlias = "/g/thumbs/";
        request.hash_cache_path = local_.Child("hashes");
        request.parallel = 1;  // one connection, so the fault meets the file it is meant for
        const auto started = std::chrono::steady_clock::now();
        PublishOutcome outcome = RunPublishPass(request, view_, cancel_);
        seconds_ =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return outcome;
    }

    std::string OnSite(const std::string& path) const {
        return ReadWholeFile(site_ + "/" + path).value_or("<none>");
    }

    // Every picture a visitor could fetch that is not whole.
    std::vector<std::string> BrokenVisible() const {
        std::vector<std::string> found;
        for (const std::string& name : kNames) {
            const std::string there = OnSite("g/full/" + name);
            if (there != "<none>" && there != PictureBytes(name)) found.push_back(name);
        }
        return found;
    }

    // The hidden partial copies left on the site.
    std::vector<std::string> Partials() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(site_)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".part")) found.push_back(name);
        }
        return found;
    }

    // The paths the site's record claims.
    std::vector<std::string> Claimed() const {
        std::string problem;
        const auto record = ParsePublishRecord(OnSite(std::string(kPublishRecordPath)), problem);
        std::vector<std::string> paths;
        if (record) {
            for (const RecordEntry& entry : record->files)
                paths.push_back(entry.path);
        }
        return paths;
    }

    static bool Holds(const std::vector<std::string>& paths, const std::string& path) {
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    }

    SshdServer server_;
    TcpRelay relay_{server_.port()};
    TempFolder local_;
    std::string site_;
    SilentView view_;
    std::atomic<bool> cancel_{false};
    double seconds_ = 0;
};

TEST_F(HostileNetworkTest, AConnectionDroppedMidFileIsResumedAndNoBrokenFileIsEverShown) {
    // Half way into the second picture (the first connection only reads the site).
    relay_.SetFault({RelayFault::Kind::kDrop, kPictureBytes * 3 / 2, 1, 0});
    const PublishOutcome outcome = Publish();
    EXPECT_EQ(outcome.end, PublishEnd::kPublished) << outcome.message << view_.said;
    EXPECT_EQ(relay_.FaultsFired(), 1);
    for (const std::string& name : kNames) {
        EXPECT_EQ(OnSite("g/full/" + name), PictureBytes(name)) << name;
        EXPECT_TRUE(Holds(Claimed(), "g/full/" + name)) << name;
    }
    EXPECT_TRUE(BrokenVisible().empty());
    EXPECT_TRUE(Partials().empty());
    // Resumed, not sent again from its start, which would send a good half of it twice.
    EXPECT_LT(relay_.BytesToServer(), kNames.size() * kPictureBytes + kPictureBytes / 4);
}

TEST_F(HostileNetworkTest, AStalledConnectionCountsAsDroppedAndTheFileIsResumedOnANewOne) {
    relay_.SetFault({RelayFault::Kind::kStall, kPictureBytes / 2, 1, 0});
    const PublishOutcome outcome = Publish();
    EXPECT_EQ(outcome.end, PublishEnd::kPublished) << outcome.message << view_.said;
    EXPECT_EQ(relay_.FaultsFired(), 1);
    EXPECT_GE(seconds_, 2.0) << "the stall was noticed only after its deadline";
    EXPECT_LT(seconds_, 30.0);
    for (const std::string& name : kNames)
        EXPECT_EQ(OnSite("g/full/" + name), PictureBytes(name)) << name;
    EXPECT_TRUE(Partials().empty());
}

// Past the client's greeting and its list of methods, so that the client has made its key pair
// for the exchange and waits for the server's half, which never comes.
constexpr std::uint64_t kIntoTheKeyExchange = 100;

TEST_F(HostileNetworkTest, AServerThatStallsInTheKeyExchangeIsLeftAtTheConnectDeadline) {
    relay_.SetFault({RelayFault::Kind::kStall, kIntoTheKeyExchange, 1, 0});
    const PublishOutcome outcome = Publish();
    EXPECT_EQ(outcome.end, PublishEnd::kNotReached) << outcome.message << view_.said;
    EXPECT_EQ(relay_.FaultsFired(), 1);
    EXPECT_GE(seconds_, 5.0) << "given up before the connect deadline";
    EXPECT_LT(seconds_, 15.0);
    EXPECT_NE(outcome.message.find("timed out"), std::string::npos) << outcome.message;
    EXPECT_TRUE(std::filesystem::is_empty(site_));
}

TEST_F(HostileNetworkTest, CancelEndsARunHeldInAStalledKeyExchangeAtOnce) {
    relay_.SetFault({RelayFault::Kind::kStall, kIntoTheKeyExchange, 1, 0});
    std::thread canceller([this] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        cancel_ = true;
    });
    const PublishOutcome outcome = Publish();
    canceller.join();
    EXPECT_EQ(outcome.end, PublishEnd::kCancelled) << outcome.message << view_.said;
    EXPECT_EQ(relay_.FaultsFired(), 1);
    // Long before the 5 s connect deadline.
    EXPECT_LT(seconds_, 3.0);
    EXPECT_TRUE(std::filesystem::is_empty(site_));
}

TEST_F(HostileNetworkTest, AConnectionThatOnlyDripsFailsItsFileWithinTheDeadlinesAndClaimsNothing) {
    // Three connections in a row drip at 300 bytes a second once past their first 512 KiB, a
    // fraction of the 1 KiB/s below which a transfer counts as stalled: every try of the first
    // picture. The connections after them are sound.
    relay_.SetFault({RelayFault::Kind::kDrip, kPictureBytes / 4, 3, 300});
    const PublishOutcome outcome = Publish();
    EXPECT_EQ(outcome.end, PublishEnd::kSomeFailed) << outcome.message << view_.said;
    EXPECT_EQ(relay_.FaultsFired(), 3);
    // The picture, and its thumbnail held back.
    ASSERT_EQ(outcome.failures.size(), 2U) << view_.said;
    EXPECT_NE(outcome.failures[0].find("'g/full/a.jpg'"), std::string::npos) << outcome.failures[0];
    EXPECT_NE(outcome.failures[1].find("'g/thumbs/a.jpg'"), std::string::npos)
        << outcome.failures[1];
    // Three tries with a 2 s stall deadline each, and the waits between them.
    EXPECT_LT(seconds_, 60.0);
    EXPECT_EQ(OnSite("g/full/a.jpg"), "<none>");
    EXPECT_EQ(OnSite("g/thumbs/a.jpg"), "<none>");
    EXPECT_TRUE(BrokenVisible().empty());
    const std::vector<std::string> claimed = Claimed();
    EXPECT_FALSE(Holds(claimed, "g/full/a.jpg"));
    EXPECT_TRUE(Holds(claimed, "g/full/b.jpg"));
    EXPECT_TRUE(Holds(claimed, "g/full/c.jpg"));
}

TEST_F(HostileNetworkTest, AFileTheServerWillNotMoveIntoPlaceIsNamedAndTheRestArePublished) {
    // A folder where b.jpg belongs: the server refuses to rename the sent copy over it.
    std::filesystem::create_directories(site_ + "/g/full/b.jpg/inside");
    const PublishOutcome outcome = Publish();
    EXPECT_EQ(outcome.end, PublishEnd::kSomeFailed) << outcome.message << view_.said;
    // The picture, and its thumbnail, held back so as not to show a picture that is not there.
    ASSERT_EQ(outcome.failures.size(), 2U) << view_.said;
    EXPECT_NE(outcome.failures[0].find("'g/full/b.jpg'"), std::string::npos) << outcome.failures[0];
    EXPECT_NE(outcome.failures[1].find("'g/thumbs/b.jpg'"), std::string::npos)
        << outcome.failures[1];
    EXPECT_EQ(OnSite("g/thumbs/b.jpg"), "<none>");
    EXPECT_EQ(OnSite("g/full/a.jpg"), PictureBytes("a.jpg"));
    EXPECT_EQ(OnSite("g/full/c.jpg"), PictureBytes("c.jpg"));
    EXPECT_TRUE(std::filesystem::is_directory(site_ + "/g/full/b.jpg/inside"));
    const std::vector<std::string> claimed = Claimed();
    EXPECT_TRUE(Holds(claimed, "g/full/a.jpg"));
    EXPECT_FALSE(Holds(claimed, "g/full/b.jpg"));
    EXPECT_FALSE(Holds(claimed, "g/thumbs/b.jpg"));
}

}  // namespace
}  // namespace vellumark::website
