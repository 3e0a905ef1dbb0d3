// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/run/send_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/memory_site.h"
#include "tests/support/temp_folder.h"

namespace vellumark::website {
namespace {

using testing_support::MemorySite;
using testing_support::MemorySiteState;
using testing_support::SiteOperation;
using testing_support::TempFolder;

// Local files and the site they go to, sent without waiting between tries.
class SendFilesTest : public ::testing::Test {
protected:
    // Writes the bytes to a local file and describes its upload, with size and hash taken from
    // those same bytes. The item starts without dependencies; tests that want some set needs or
    // needs_all_before afterwards.
    UploadItem Local(const std::string& remote_path, const std::string& bytes) {
        std::string name = remote_path;
        // Makes one flat local name from the remote path: "g/full/1.jpg" becomes "g_full_1.jpg".
        // Remote paths that differ only in "/" against "_" would therefore share a local file.
        std::replace(name.begin(), name.end(), '/', '_');
        return {.local_path = folder_.WriteFile(name, bytes),
                .remote_path = remote_path,
                .size = bytes.size(),
                .hash = HashBytes(bytes),
                .needs = std::nullopt,
                .needs_all_before = false};
    }

    // Runs SendFiles against the site in memory. The factory makes a new MemorySite for each
    // connection, but they share the state in site_, so a second connection finds what the first
    // left behind. Tests may put a new state in site_ before calling this.
    SendReport Send(const SendWork& work, int parallel = 4) {
        SendOptions options;
        options.parallel = parallel;
        return SendFiles(
            work, [this] { return std::make_unique<MemorySite>(site_); }, options, cancel_,
            [this](const SendProgress& progress) { last_progress_ = progress; },
            [this](std::chrono::milliseconds time, const std::atomic<bool>&) {
                // Notes the wait and returns at once, so tests can count the pauses without
                // spending the time.
                waits_.push_back(time);
            });
    }

    std::string OnSite(const std::string& path) {
        const auto found = site_->files.find(path);
        return found == site_->files.end() ? "<none>" : found->second;
    }

    // Files on the site whose names mark a partial copy.
    std::vector<std::string> Partials() {
        std::vector<std::string> found;
        for (const auto& [path, bytes] : site_->files) {
            if (path.ends_with(".part")) found.push_back(path);
        }
        return found;
    }

    TempFolder folder_;
    // The files, the log of operations and the fault hook, shared by the test and its connections.
    // Tests that loop over cases replace it, so that one case's log and hook do not carry over.
    std::shared_ptr<MemorySiteState> site_ = std::make_shared<MemorySiteState>();
    // SendFiles holds this by reference, so a fault hook can set it in the middle of a run.
    std::atomic<bool> cancel_{false};
    // Overwritten by each report, so after a run it holds the final counts.
    SendProgress last_progress_;
    std::vector<std::chrono::milliseconds> waits_;
};

TEST_F(SendFilesTest, EveryPictureIsInPlaceBeforeTheFirstThumbnailIsSent) {
    SendWork work;
    work.stages.resize(2);
    for (int i = 0; i < 12; ++i) {
        const std::string name = std::to_string(i) + ".jpg";
        work.stages[0].push_back(Local("g/full/" + name, "picture " + name));
        work.stages[1].push_back(Local("g/thumbs/" + name, "thumb " + name));
    }
    const SendReport report = Send(work);

    EXPECT_TRUE(report.stopped_by.ok());
    EXPECT_TRUE(report.failures.empty());
    const std::vector<std::string>& log = site_->log;
    // An upload goes to a partial copy, and the picture is in place only once it has been renamed.
    // The count therefore takes the "replace" lines, and all 12 must come before the first
    // thumbnail's upload begins.
    const auto first_thumbnail = std::find_if(log.begin(), log.end(), [](const std::string& l) {
        return l.starts_with("upload g/thumbs/");
    });
    ASSERT_NE(first_thumbnail, log.end());
    EXPECT_EQ(std::count_if(log.begin(), first_thumbnail,
                            [](const std::string& l) { return l.starts_with("replace g/full/"); }),
              12);
    for (int i = 0; i < 12; ++i) {
        const std::string name = std::to_string(i) + ".jpg";
        EXPECT_EQ(OnSite("g/full/" + name), "picture " + name);
        EXPECT_EQ(OnSite("g/thumbs/" + name), "thumb " + name);
    }
    EXPECT_TRUE(Partials().empty());
    // 12 pictures and 12 thumbnails.
    EXPECT_EQ(last_progress_.files_done, 24U);
    EXPECT_EQ(last_progress_.bytes_done, last_progress_.bytes_total);
}

TEST_F(SendFilesTest, ADroppedUploadIsResumedAndTheFileAppearsOnlyWhole) {
    const std::string bytes(1000, 'x');
    SendWork work{{{Local("full/a.jpg", bytes)}}, {}};
    // One upload fails and the next goes through, which leaves exactly one retry to observe.
    int drops = 1;
    site_->fault = [&](SiteOperation operation, const std::string& path) {
        if (operation == SiteOperation::kUpload && drops > 0) {
            --drops;
            // The place of the file never holds the broken copy.
            EXPECT_EQ(OnSite("full/a.jpg"), "<none>") << path;
            // A transient failure is the kind that is tried again; a refusal would end the file at
            // once.
            return SiteFailed(SiteFailure::kTransient, "connection dropped");
        }
        return SiteOk();
    };
    const SendReport report = Send(work);

    EXPECT_EQ(report.stage_outcomes[0][0], FileOutcome::kSent);
    EXPECT_EQ(OnSite("full/a.jpg"), bytes);
    EXPECT_TRUE(Partials().empty());
    const std::vector<std::string> uploads = site_->LogStartingWith("upload ");
    ASSERT_EQ(uploads.size(), 2U);
    // The second upload starts at byte 500 of 1000, where the partial copy ended. Sending again
    // from the start would show "@0".
    EXPECT_TRUE(uploads[1].ends_with("@500")) << uploads[1];
    EXPECT_EQ(site_->connections_opened, 2) << "a dropped connection is not used again";
    EXPECT_EQ(waits_.size(), 1U);
    // Bytes are counted once even though the file took two tries.
    EXPECT_EQ(last_progress_.bytes_done, 1000U);
}

TEST_F(SendFilesTest, APartialCopyLeftByAnEarlierRunIsContinuedOrStartedAfresh) {
    struct Case {
        std::string left_over;
        std::string expected_upload;
    };
    const std::string bytes = "0123456789";
    // "01234" is shorter than the 10 bytes to send, so the upload goes on at byte 5. The other
    // leftover has 13 bytes, more than the whole file, so it cannot be a part of it and the upload
    // starts at 0.
    for (const Case& row : {Case{"01234", "@5"}, Case{"0123456789abc", "@0"}}) {
        SCOPED_TRACE(row.left_over);
        site_ = std::make_shared<MemorySiteState>();
        const UploadItem item = Local("a.jpg", bytes);
        // The leftover must lie under the exact name the sender will look for, and that name
        // depends on the item's path and hash.
        site_->files[PartialName(item)] = row.left_over;
        Send({{{item}}, {}});
        const std::vector<std::string> uploads = site_->LogStartingWith("upload ");
        ASSERT_EQ(uploads.size(), 1U);
        EXPECT_TRUE(uploads[0].ends_with(row.expected_upload)) << uploads[0];
        EXPECT_EQ(OnSite("a.jpg"), bytes);
        EXPECT_TRUE(Partials().empty());
    }
}

TEST_F(SendFilesTest, AFileThatKeepsFailingIsNamedAndTheRestAreSent) {
    struct Case {
        SiteFailure failure;
        std::size_t attempts;
    };
    // A transient failure gets three tries in all. A refusal or a bad name gets one, as the same
    // request would meet the same answer.
    for (const Case& row : {Case{SiteFailure::kTransient, 3}, Case{SiteFailure::kRefused, 1},
                            Case{SiteFailure::kBadName, 1}}) {
        SCOPED_TRACE(FailureKindText(row.failure));
        site_ = std::make_shared<MemorySiteState>();
        std::size_t attempts = 0;
        site_->fault = [&](SiteOperation operation, const std::string& path) {
            // The fault hits the rename, after the upload has succeeded, so the bytes have arrived
            // but the file must still count as failed.
            if (operation == SiteOperation::kReplace && path == "full/bad.jpg") {
                ++attempts;
                return SiteFailed(row.failure, "cannot rename full/bad.jpg");
            }
            return SiteOk();
        };
        SendWork work{
            {{Local("full/a.jpg", "a"), Local("full/bad.jpg", "bad"), Local("full/c.jpg", "c")}},
            {}};
        const SendReport report = Send(work, 1);

        // One file's failure does not stop the run; stopped_by is for troubles that concern the
        // run as a whole.
        EXPECT_TRUE(report.stopped_by.ok());
        EXPECT_EQ(report.stage_outcomes[0],
                  (std::vector{FileOutcome::kSent, FileOutcome::kFailed, FileOutcome::kSent}));
        ASSERT_EQ(report.failures.size(), 1U);
        EXPECT_NE(report.failures[0].find("full/bad.jpg"), std::string::npos);
        EXPECT_EQ(OnSite("full/bad.jpg"), "<none>");
        EXPECT_EQ(OnSite("full/c.jpg"), "c");
        EXPECT_EQ(attempts, row.attempts);
    }
}

// A thumbnail whose picture did not arrive stays back, and so does the page when any file it
// shows did not: a visitor never sees a thumbnail, or a page, pointing at nothing.
TEST_F(SendFilesTest, WhatShowsAFileThatDidNotArriveIsHeldBack) {
    site_->fault = [](SiteOperation operation, const std::string& path) {
        // Uploads are made under the partial name, which has a dot before the file name, so the
        // hook looks for "full/.b.jpg" and not "full/b.jpg".
        if (operation == SiteOperation::kUpload && path.find("full/.b.jpg") != std::string::npos)
            return SiteFailed(SiteFailure::kRefused, "cannot upload: the disk is full");
        return SiteOk();
    };
    SendWork work;
    work.stages = {
        {Local("full/a.jpg", "a"), Local("full/b.jpg", "b")},
        {Local("thumbs/a.jpg", "ta"), Local("thumbs/b.jpg", "tb"), Local("thumbs/c.jpg", "tc")},
        {Local("index.html", "page")}};
    // The number is the picture's position in stages[0]: 0 is full/a.jpg and 1 is full/b.jpg,
    // whose upload is refused.
    work.stages[1][0].needs = 0;
    work.stages[1][1].needs = 1;  // thumbs/c.jpg needs nothing: its picture was not sent now
    // The page depends on the earlier stages as a whole, so the one missing picture is enough to
    // hold it back.
    work.stages[2][0].needs_all_before = true;
    const SendReport report = Send(work);

    EXPECT_EQ(report.stage_outcomes[1],
              (std::vector{FileOutcome::kSent, FileOutcome::kFailed, FileOutcome::kSent}));
    EXPECT_EQ(report.stage_outcomes[2], std::vector{FileOutcome::kFailed});
    EXPECT_EQ(OnSite("thumbs/a.jpg"), "ta");
    EXPECT_EQ(OnSite("thumbs/b.jpg"), "<none>");
    EXPECT_EQ(OnSite("index.html"), "<none>");
    // Counts the messages that contain the text, so that a file reported twice fails the test as
    // well as one not reported.
    const auto named = [&](std::string_view text) {
        return std::count_if(
            report.failures.begin(), report.failures.end(),
            [&](const std::string& failure) { return failure.find(text) != std::string::npos; });
    };
    EXPECT_EQ(named("'thumbs/b.jpg' was not published: its picture 'full/b.jpg'"), 1);
    EXPECT_EQ(named("'index.html' was not published"), 1);
    EXPECT_EQ(last_progress_.files_done, 6U) << "held back files count as done";

    // Once every file arrives, the page goes too.
    site_->fault = nullptr;
    const SendReport again = Send(work);
    EXPECT_EQ(again.stage_outcomes[2], std::vector{FileOutcome::kSent});
    EXPECT_EQ(OnSite("index.html"), "page");
}

TEST_F(SendFilesTest, AnUntrustedServerOrARefusedLoginStopsTheRunBeforeAnyFileGoes) {
    for (const SiteFailure failure : {SiteFailure::kUntrusted, SiteFailure::kAuthentication}) {
        SCOPED_TRACE(FailureKindText(failure));
        site_ = std::make_shared<MemorySiteState>();
        // Opening the connection fails, so no operation on a file can follow. The failure reaches
        // the report as the reason the run stopped.
        site_->fault = [&](SiteOperation operation, const std::string&) {
            return operation == SiteOperation::kOpen ? SiteFailed(failure, "no") : SiteOk();
        };
        SendWork work{{{Local("a.jpg", "a"), Local("b.jpg", "b")}, {Local("t.jpg", "t")}},
                      {"old.jpg"}};
        const SendReport report = Send(work);

        EXPECT_EQ(report.stopped_by.failure, failure);
        EXPECT_TRUE(site_->LogStartingWith("upload").empty());
        EXPECT_TRUE(site_->LogStartingWith("remove").empty());
        // The outcome lists have a place for every file and removal even when none was attempted,
        // so a caller can look them up after a stop.
        EXPECT_EQ(report.stage_outcomes[1][0], FileOutcome::kNotTried);
        EXPECT_EQ(report.removal_outcomes[0], FileOutcome::kNotTried);
        EXPECT_TRUE(report.failures.empty()) << "the stop is reported once, not per file";
    }
}

TEST_F(SendFilesTest, CancellingStopsAtTheNextFileAndLeavesNoBrokenFile) {
    SendWork work;
    work.stages.resize(2);
    for (int i = 0; i < 6; ++i) {
        work.stages[0].push_back(Local("p" + std::to_string(i) + ".jpg", "picture"));
        work.stages[1].push_back(Local("t" + std::to_string(i) + ".jpg", "thumb"));
    }
    work.removals = {"old.jpg"};
    site_->files["old.jpg"] = "old";
    int uploads = 0;
    site_->fault = [&](SiteOperation operation, const std::string&) {
        // The left side is tested first, so the counter moves on uploads alone. The third upload
        // is p2.jpg.
        if (operation == SiteOperation::kUpload && ++uploads == 3) {
            // The hook sets the flag and also fails the transfer under way, as a cancel during an
            // upload would.
            cancel_ = true;
            return SiteFailed(SiteFailure::kCancelled, "cancelled");
        }
        return SiteOk();
    };
    // With one connection the files go in order, which makes it certain which of them is third.
    const SendReport report = Send(work, 1);

    EXPECT_EQ(report.stopped_by.failure, SiteFailure::kCancelled);
    EXPECT_EQ(report.stage_outcomes[0][0], FileOutcome::kSent);
    EXPECT_EQ(report.stage_outcomes[0][1], FileOutcome::kSent);
    // The file being sent when the cancel came counts as not tried, although its upload had begun,
    // and it is not listed among the failures.
    EXPECT_EQ(report.stage_outcomes[0][2], FileOutcome::kNotTried);
    EXPECT_EQ(OnSite("p2.jpg"), "<none>");
    EXPECT_TRUE(site_->LogStartingWith("upload t").empty());
    EXPECT_EQ(OnSite("old.jpg"), "old") << "nothing is removed after a cancel";
    EXPECT_TRUE(report.failures.empty());
}

TEST_F(SendFilesTest, RemovalsComeLastAndAFileAlreadyGoneCountsAsRemoved) {
    site_->files["g/old.jpg"] = "old";
    // The second removal names a file that was never on the site.
    SendWork work{{{Local("g/new.jpg", "new")}}, {"g/old.jpg", "g/gone.jpg"}};
    const SendReport report = Send(work);

    // For a removal, kSent means that it is done; there is no separate value for a file that was
    // already gone.
    EXPECT_EQ(report.removal_outcomes, (std::vector{FileOutcome::kSent, FileOutcome::kSent}));
    EXPECT_EQ(OnSite("g/old.jpg"), "<none>");
    const std::vector<std::string>& log = site_->log;
    // Looks for the rename to the final name, since the upload before it does not yet put the new
    // file in place.
    const auto replace = std::find_if(log.begin(), log.end(), [](const std::string& l) {
        return l.starts_with("replace ") && l.ends_with(" -> g/new.jpg");
    });
    const auto remove = std::find(log.begin(), log.end(), "remove g/old.jpg");
    ASSERT_NE(replace, log.end());
    // Iterators into the log compare by position, so this says that the new file was in place
    // before the old one was removed.
    EXPECT_LT(replace, remove);
}

TEST(PartialNameTest, IsHiddenInTheSameFolderAndNamedAfterTheContent) {
    const auto item = [](std::string remote_path, std::string_view start) {
        UploadItem made;
        made.remote_path = std::move(remote_path);
        // FromHex needs 64 digits: the 16 that are given and 48 zeros.
        made.hash = *ContentHash::FromHex(std::string(start) + std::string(48, '0'));
        return made;
    };
    // The name takes the first 16 hex digits of the hash, so different contents for one path get
    // different partial copies. The folder stays the same, and a file at the top gets no folder in
    // front.
    EXPECT_EQ(PartialName(item("g/full/a b.jpg", "0011223344556677")),
              "g/full/.a b.jpg.0011223344556677.part");
    EXPECT_EQ(PartialName(item("top.jpg", "ffeeddccbbaa9988")), ".top.jpg.ffeeddccbbaa9988.part");
}

}  // namespace
}  // namespace vellumark::website
