// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/run/site_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/file_contents.h"
#include "tests/support/memory_site.h"
#include "tests/support/temp_folder.h"

namespace vellumark::website {
namespace {

using testing_support::MemorySite;
using testing_support::MemorySiteState;
using testing_support::ReadWholeFile;
using testing_support::SiteOperation;
using testing_support::TempFolder;

// Runs ReadSiteRecord and WriteSiteRecord against an in-memory site and a temporary folder, to
// settle when the local copy may stand in for downloading the site's record. The tests of that
// choice publish a record, which leaves it both on the site and in the copy, then change one side
// or make an operation fail, and read again. The shared MemorySiteState carries the files, the
// operation log and the injected faults, so a test can see which operations a read used. The last
// test checks the copy's path alone and needs no site.
const std::string kRecord(kPublishRecordPath);

// Leaves the record's run unset, so two calls with the same count give equal records. Files(50)
// runs from gallery/100.jpg with size 0 to gallery/149.jpg with size 49, all with one hash.
PublishRecord Files(int count) {
    PublishRecord record;
    for (int i = 0; i < count; ++i) {
        record.files.push_back({"gallery/" + std::to_string(100 + i) + ".jpg",
                                static_cast<std::uint64_t>(i),
                                *ContentHash::FromHex(std::string(64, 'a'))});
    }
    return record;
}

class SiteRecordTest : public ::testing::Test {
protected:
    // Publishes `record` from this machine: the site's record and the copy.
    void Publish(const PublishRecord& record) {
        // A failed ASSERT leaves only this helper, and the calling test goes on. The empty warning
        // matters because a copy that could not be kept is reported there while the write still
        // succeeds.
        std::string warning;
        ASSERT_TRUE(WriteSiteRecord(site_, record, copy_, warning).ok());
        ASSERT_EQ(warning, "");
    }
    SiteRecordRead Read() {
        // Drops what publishing logged, so that Downloaded() and the head count speak of this one
        // read.
        state_->log.clear();
        return ReadSiteRecord(site_, copy_);
    }
    bool Downloaded() const { return !state_->LogStartingWith("download ").empty(); }

    TempFolder local_;
    // Built from local_, as site_ is from state_, so the members must stay declared in this order.
    std::string copy_ = RecordCopyPath(local_.Child("records"), SiteAddress{});
    // Held apart from site_ so that tests can edit files and set faults behind its back, and so
    // that a second MemorySite can work on the same files.
    std::shared_ptr<MemorySiteState> state_ = std::make_shared<MemorySiteState>();
    MemorySite site_{state_};
};

TEST_F(SiteRecordTest, TheRecordLeftHereIsRecognisedByItsHeadAlone) {
    Publish(Files(50));
    const SiteRecordRead read = Read();
    ASSERT_TRUE(read.failed.ok()) << read.failed.message;
    ASSERT_TRUE(read.record);
    // Only the files are compared, because Files() gives its record no run.
    EXPECT_EQ(read.record->files, Files(50).files);
    EXPECT_TRUE(read.from_copy);
    EXPECT_FALSE(Downloaded()) << "the whole record was read again";
    EXPECT_EQ(state_->LogStartingWith("head ").size(), 1U);
}

// Whatever else the site or the copy holds, the record read is the site's own.
struct StrangerCase {
    const char* label;
    // Runs after a normal publish, so each row starts from a site and a copy that agree and spoils
    // just what its label says.
    std::function<void(const std::shared_ptr<MemorySiteState>& site, const TempFolder& local,
                       const std::string& copy)>
        change;
};

// GoogleTest finds this through the argument's namespace and names a failing row by its label.
void PrintTo(const StrangerCase& row, std::ostream* out) {
    *out << row.label;
}

class SiteRecordStrangerTest : public SiteRecordTest,
                               public ::testing::WithParamInterface<StrangerCase> {};

TEST_P(SiteRecordStrangerTest, IsDownloadedAndMatchesTheSite) {
    Publish(Files(50));
    GetParam().change(state_, local_, copy_);
    // Taken after the change and before the read, so the expected record is what the site holds at
    // that moment and not what was published first.
    const std::string on_site = state_->files[kRecord];
    const SiteRecordRead read = Read();
    ASSERT_TRUE(read.failed.ok()) << read.failed.message;
    EXPECT_FALSE(read.from_copy);
    EXPECT_TRUE(Downloaded());
    std::string problem;
    EXPECT_EQ(read.record, ParsePublishRecord(on_site, problem)) << problem;
    // And next time the site's record is recognised, when it can be.
    state_->fault = nullptr;
    // Passing here also shows that the first read replaced the stale, damaged or absent copy. A
    // record with an empty run is left out, since its head has nothing to recognise it by.
    if (read.record && !read.record->run.empty()) {
        EXPECT_TRUE(Read().from_copy);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SiteRecordStrangerTest,
    ::testing::Values(
        // Another machine published the same files: same size, another run.
        StrangerCase{
            "another run of the same size",
            [](const auto& site, const TempFolder& local, const std::string&) {
                // Plays the other machine by writing to the same site state. Its copy goes to
                // elsewhere.json, so copy_ still holds the first run.
                MemorySite other(site);
                std::string warning;
                ASSERT_TRUE(
                    WriteSiteRecord(other, Files(50), local.Child("elsewhere.json"), warning).ok());
            }},
        StrangerCase{"a record with more files",
                     [](const auto& site, const TempFolder&, const std::string&) {
                         PublishRecord more = Files(51);
                         // Text put on the site directly gets no run from WriteSiteRecord, and
                         // without one the second read could not be served from the copy.
                         more.run = NewRecordRun();
                         site->files[kRecord] = PublishRecordText(more);
                     }},
        StrangerCase{"a record without a run",
                     [](const auto& site, const TempFolder&, const std::string&) {
                         site->files[kRecord] = PublishRecordText(Files(50));
                     }},
        StrangerCase{"a damaged copy of the right size",
                     [](const auto&, const TempFolder& local, const std::string& copy) {
                         // Keeping the length means that a check of the size alone would accept
                         // this copy.
                         const std::size_t size = ReadWholeFile(copy).value_or("").size();
                         // WriteFile is given a path inside the folder, so the folder's own path
                         // and the slash are cut off: with the folder /tmp/t,
                         // /tmp/t/records/a.json becomes records/a.json.
                         local.WriteFile(copy.substr(local.path().size() + 1),
                                         std::string(size, 'x'));
                     }},
        StrangerCase{"no copy", [](const auto&, const TempFolder&,
                                   const std::string& copy) { std::remove(copy.c_str()); }},
        StrangerCase{"a head that cannot be read",
                     [](const auto& site, const TempFolder&, const std::string&) {
                         // Only the head is refused, so the read can still fall back to the full
                         // download.
                         site->fault = [](SiteOperation operation, const std::string&) {
                             return operation == SiteOperation::kDownloadHead
                                        ? SiteFailed(SiteFailure::kRefused, "no")
                                        : SiteOk();
                         };
                     }}));

TEST_F(SiteRecordTest, ADroppedConnectionWhileReadingTheHeadStopsTheRead) {
    Publish(Files(3));
    // The same operation fails as in the refused case above, but as a transient failure, which
    // must end the read instead of leading to a download.
    state_->fault = [](SiteOperation operation, const std::string&) {
        return operation == SiteOperation::kDownloadHead
                   ? SiteFailed(SiteFailure::kTransient, "connection lost")
                   : SiteOk();
    };
    const SiteRecordRead read = Read();
    EXPECT_EQ(read.failed.failure, SiteFailure::kTransient);
    EXPECT_FALSE(read.record);
}

TEST_F(SiteRecordTest, ARecordThatCannotBeUsedIsAWarningNotAFailure) {
    state_->files[kRecord] = "{\"format\": 9, \"files\": []}";
    const SiteRecordRead read = Read();
    EXPECT_TRUE(read.failed.ok());
    EXPECT_FALSE(read.record);
    EXPECT_NE(read.warning.find("newer version"), std::string::npos) << read.warning;
}

TEST_F(SiteRecordTest, ACopyThatCannotBeKeptIsAWarningAndTheRecordIsWritten) {
    local_.WriteFile("records");  // a file where the copies' folder should be
    std::string warning;
    // Called directly because Publish() insists on an empty warning, and here one is expected.
    ASSERT_TRUE(WriteSiteRecord(site_, Files(2), copy_, warning).ok());
    EXPECT_NE(warning.find("copy"), std::string::npos) << warning;
    std::string problem;
    const std::optional<PublishRecord> on_site =
        ParsePublishRecord(state_->files[kRecord], problem);
    ASSERT_TRUE(on_site) << problem;
    EXPECT_EQ(on_site->files, Files(2).files);
    // The blocking file is still in place, so no copy exists and the record has to come from the
    // site.
    EXPECT_FALSE(Read().from_copy);
}

TEST(RecordCopyPathTest, EachSiteHasItsOwnCopy) {
    const SiteAddress base{SiteProtocol::kSftp, "alice", "example.org", 22, "/var/www"};
    // Each entry differs from base in one field, so an equal path would show that this field is
    // left out of the copy's name.
    std::vector<SiteAddress> others(5, base);
    others[0].protocol = SiteProtocol::kFtps;
    others[1].user = "bob";
    others[2].host = "example.net";
    others[3].port = 2222;
    others[4].root = "/var/www/html";
    for (const SiteAddress& other : others)
        EXPECT_NE(RecordCopyPath("/c", other), RecordCopyPath("/c", base));
    // Parts that run into each other do not make the same site.
    SiteAddress joined = base;
    // Here "aliceexample.org" plus "" spells the same as "alice" plus "example.org", so joining
    // user and host without a separator would give both sites one copy.
    joined.user = "aliceexample.org";
    joined.host = "";
    EXPECT_NE(RecordCopyPath("/c", joined), RecordCopyPath("/c", base));
    EXPECT_EQ(RecordCopyPath("/c", base), RecordCopyPath("/c", base));
}

}  // namespace
}  // namespace vellumark::website
