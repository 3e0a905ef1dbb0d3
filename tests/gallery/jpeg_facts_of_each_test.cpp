// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/jpeg_facts_of_each.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/file_descriptor.h"
#include "gallery/file_start_reader.h"
#include "gallery/jpeg_facts_record.h"
#include "tests/support/failing_file_system.h"
#include "tests/support/jpeg_marker_files.h"
#include "tests/support/temp_folder.h"

namespace vellumark {
namespace {

using testing_support::ExifSegment;
using testing_support::HoldsWhenFilesFail;
using testing_support::JpegWithSegments;
using testing_support::Segment;
using testing_support::TempFolder;

struct FileCase {
    const char* name;
    std::string path;
    // What ReadJpegFacts gives for everything wanted.
    std::optional<ImageSize> size;
    std::optional<DateKey> date_taken;
    std::string caption;
};

// Every kind of path a gallery folder can hold, read in a list long enough for every core and
// many batches: each file's facts are those it gives when read alone.
TEST(JpegFactsOfEachTest, EachFileGivesWhatItGivesAlone) {
    const TempFolder folder;
    const std::string thumbnail =
        folder.WriteFile("thumbnail.jpg", JpegWithSegments(160, 107, {}, 3000));
    // The date lies past the bytes read at first: the file must be read on.
    const std::string far_date = folder.WriteFile(
        "far-date.jpg", JpegWithSegments(4000, 3000,
                                         {Segment(0xE2, std::string(65533, 'p')),
                                          ExifSegment("2021:06:07 08:09:10", "far caption")}));
    const std::string picture = folder.WriteFile(
        "picture.jpg", JpegWithSegments(4000, 3000, {ExifSegment("2020:01:02 03:04:05", "near")}));
    const std::string truncated = folder.WriteFile("truncated.jpg", "\xFF\xD8\xFF\xC0\x00\x11");
    const std::string link = folder.Child("link.jpg");
    ASSERT_EQ(::symlink(thumbnail.c_str(), link.c_str()), 0);
    const std::string held_pipe = folder.Child("held.jpg");
    ASSERT_EQ(::mkfifo(held_pipe.c_str(), 0600), 0);
    const FileDescriptor writer(::open(held_pipe.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(writer.is_open());

    const std::vector<FileCase> cases = {
        {"thumbnail", thumbnail, ImageSize{160, 107}, std::nullopt, ""},
        {"date past the first read", far_date, ImageSize{4000, 3000},
         ParseExifDate("2021:06:07 08:09:10"), "far caption"},
        {"picture", picture, ImageSize{4000, 3000}, ParseExifDate("2020:01:02 03:04:05"), "near"},
        {"truncated", truncated, std::nullopt, std::nullopt, ""},
        {"not a JPEG", folder.WriteFile("text.jpg", "hello"), std::nullopt, std::nullopt, ""},
        {"empty", folder.WriteFile("empty.jpg"), std::nullopt, std::nullopt, ""},
        {"link to the thumbnail", link, ImageSize{160, 107}, std::nullopt, ""},
        {"missing", folder.Child("missing.jpg"), std::nullopt, std::nullopt, ""},
        {"folder", folder.MakeFolder("folder.jpg"), std::nullopt, std::nullopt, ""},
        {"pipe with a silent writer", held_pipe, std::nullopt, std::nullopt, ""},
    };
    FileList paths;
    std::vector<const FileCase*> case_of_path;
    for (int round = 0; round < 130; ++round) {
        for (const FileCase& c : cases) {
            paths.push_back(c.path);
            case_of_path.push_back(&c);
        }
    }
    const std::vector<JpegFactsWanted> wanted_sets = {
        {.size = true}, {.date_taken = true, .caption = true}, {.caption = true}};
    for (const JpegFactsWanted wanted : wanted_sets) {
        const std::vector<JpegFacts> facts = ReadJpegFactsOfEach(paths, wanted);
        ASSERT_EQ(facts.size(), paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const FileCase& c = *case_of_path[i];
            SCOPED_TRACE(testing::Message() << c.name << " at " << i);
            EXPECT_EQ(facts[i].size, wanted.size ? c.size : std::nullopt);
            EXPECT_EQ(facts[i].date_taken, wanted.date_taken ? c.date_taken : std::nullopt);
            EXPECT_EQ(facts[i].caption, wanted.caption ? c.caption : "");
            if (i < cases.size()) {
                const JpegFacts alone = ReadJpegFacts(c.path, wanted);
                EXPECT_EQ(facts[i].size, alone.size);
                EXPECT_EQ(facts[i].date_taken, alone.date_taken);
                EXPECT_EQ(facts[i].caption, alone.caption);
            }
        }
    }
    EXPECT_TRUE(ReadJpegFactsOfEach({}, {.size = true}).empty());

    // Handed on one at a time, from every worker: each index once, the unreadable ones too.
    std::vector<std::atomic<int>> calls(paths.size());
    ReadJpegFactsOfEach(paths, {.size = true}, {}, [&](std::size_t i, JpegFacts&& facts) {
        if (i < calls.size() && facts.size == case_of_path[i]->size) ++calls[i];
    });
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(calls[i].load(), 1) << case_of_path[i]->name << " at " << i;
}

// Where the kernel refuses io_uring, every file is read the ordinary way, with the same facts,
// and nothing of the process is touched on the way (a ring torn down without being set up
// would close descriptor 0).
TEST(JpegFactsOfEachTest, AKernelRefusingIoUringGivesTheSameFacts) {
    const TempFolder folder;
    FileList paths;
    for (int i = 0; i < 600; ++i) {
        paths.push_back(folder.WriteFile(
            std::to_string(i) + ".jpg",
            JpegWithSegments(100 + i, 50, {ExifSegment("2020:01:02 03:04:05", "caption")})));
    }
    paths.push_back(folder.Child("missing.jpg"));
    const JpegFactsWanted wanted{.size = true, .date_taken = true, .caption = true};
    const bool held = HoldsWhenFilesFail({.no_io_uring = true}, [&] {
        // The test runner may have started us without a standard input.
        if (fcntl(0, F_GETFD) < 0 && ::open("/dev/null", O_RDONLY) != 0) return false;
        if (FileStartReader::Make()) return false;
        const std::vector<JpegFacts> facts = ReadJpegFactsOfEach(paths, wanted);
        if (facts.size() != paths.size() || fcntl(0, F_GETFD) < 0) return false;
        for (std::size_t i = 0; i + 1 < paths.size(); ++i) {
            if (facts[i].size != ImageSize{100 + static_cast<int>(i), 50} ||
                facts[i].date_taken != ParseExifDate("2020:01:02 03:04:05") ||
                facts[i].caption != "caption") {
                return false;
            }
        }
        return !facts.back().size && !facts.back().date_taken && facts.back().caption.empty();
    });
    EXPECT_TRUE(held);
}

// The file at `path` written again in place with `bytes` of the same length, its modification
// time then set back to what it was: only its change time tells.
void RewriteKeepingTimes(const std::string& path, const std::string& bytes) {
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_EQ(static_cast<std::size_t>(before.st_size), bytes.size());
    const FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(file.is_open());
    ASSERT_EQ(::pwrite(file.get(), bytes.data(), bytes.size(), 0),
              static_cast<ssize_t>(bytes.size()));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::futimens(file.get(), times), 0);
    struct stat after {};
    ASSERT_EQ(::fstat(file.get(), &after), 0);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_EQ(after.st_size, before.st_size);
}

FileSignature SignatureAt(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return SignatureOf(status);
}

// What a record holds is the answer while the file's status is the one it holds it under,
// and the file's own facts once anything about the file changed, even with its time and size
// put back. Files just written are never remembered, so the record is written here by hand,
// with sizes no file has, to tell its answers apart.
TEST(JpegFactsOfEachTest, ARecordAnswersForUnchangedFilesOnly) {
    const TempFolder folder;
    const std::string records = folder.MakeFolder("records");
    const std::string thumbs = folder.MakeFolder("thumbs");
    constexpr int kFiles = 700;
    FileList paths;
    std::vector<RememberedFacts> held;
    for (int i = 0; i < kFiles; ++i) {
        paths.push_back(folder.WriteFile("thumbs/" + std::to_string(i) + ".jpg",
                                         JpegWithSegments(160, 100, {}, 3000)));
        JpegFacts claimed;
        claimed.size = ImageSize{1000 + i, 500};
        held.push_back(Remember(SignatureAt(paths.back()), {.size = true}, claimed));
    }
    const std::string record_path = JpegFactsRecordPath(records, thumbs, {.size = true});
    JpegFactsRecord record;
    record.Keep(held);
    std::string problem;
    ASSERT_TRUE(record.Save(record_path, problem)) << problem;

    RewriteKeepingTimes(paths[5], JpegWithSegments(170, 90, {}, 3000));
    const std::string replacement =
        folder.WriteFile("replacement.jpg", JpegWithSegments(150, 80, {}, 3000));
    ASSERT_EQ(::rename(replacement.c_str(), paths[6].c_str()), 0);

    const std::vector<JpegFacts> facts = ReadJpegFactsOfEach(paths, {.size = true}, record_path);
    ASSERT_EQ(facts.size(), paths.size());
    for (int i = 0; i < kFiles; ++i) {
        SCOPED_TRACE(i);
        const ImageSize expected = i == 5   ? ImageSize{170, 90}
                                   : i == 6 ? ImageSize{150, 80}
                                            : ImageSize{1000 + i, 500};
        EXPECT_EQ(facts[static_cast<std::size_t>(i)].size, expected);
    }
    // A record of sizes answers for no other fact, nor does a damaged one.
    const std::vector<JpegFacts> dates =
        ReadJpegFactsOfEach(paths, {.size = true, .date_taken = true}, record_path);
    EXPECT_EQ(dates[7].size, (ImageSize{160, 100}));
    std::ofstream(record_path, std::ios::binary | std::ios::app) << "x";
    EXPECT_EQ(ReadJpegFactsOfEach(paths, {.size = true}, record_path)[7].size,
              (ImageSize{160, 100}));
    // A record that is no regular file is not waited on.
    ASSERT_EQ(::unlink(record_path.c_str()), 0);
    ASSERT_EQ(::mkfifo(record_path.c_str(), 0600), 0);
    EXPECT_EQ(ReadJpegFactsOfEach(paths, {.size = true}, record_path)[7].size,
              (ImageSize{160, 100}));
}

// End to end, as the window and vellumark-snippet use it: files changed seconds before a run
// are remembered by it; a file changed since is read again and its old entry goes; a run that
// found everything writes nothing.
TEST(JpegFactsOfEachTest, FilesThatSettledAreRememberedFromOneRunToTheNext) {
    const TempFolder folder;
    const std::string records = folder.MakeFolder("records");
    const std::string pictures = folder.MakeFolder("pictures");
    constexpr int kFiles = 600;
    FileList paths;
    for (int i = 0; i < kFiles; ++i) {
        paths.push_back(folder.WriteFile(
            "pictures/" + std::to_string(i) + ".jpg",
            JpegWithSegments(4000, 3000, {ExifSegment("2020:01:02 03:04:05", "caption")})));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettledSeconds * 1000 + 300));
    const JpegFactsWanted wanted{.date_taken = true};
    const std::string record_path = JpegFactsRecordPath(records, pictures, wanted);

    // A disk that fails every read: no facts, and none remembered as the files' own.
    const bool nothing_remembered =
        HoldsWhenFilesFail({.no_io_uring = true, .failing_positioned_reads = true}, [&] {
            const std::vector<JpegFacts> unread = ReadJpegFactsOfEach(paths, wanted, record_path);
            return !unread[0].date_taken && JpegFactsRecord::Load(record_path).size() == 0;
        });
    EXPECT_TRUE(nothing_remembered);

    const std::vector<JpegFacts> first = ReadJpegFactsOfEach(paths, wanted, record_path);
    EXPECT_EQ(JpegFactsRecord::Load(record_path).size(), static_cast<std::size_t>(kFiles));
    const FileSignature written = SignatureAt(record_path);

    RewriteKeepingTimes(
        paths[9], JpegWithSegments(4000, 3000, {ExifSegment("2021:01:02 03:04:05", "caption")}));
    const std::vector<JpegFacts> second = ReadJpegFactsOfEach(paths, wanted, record_path);
    for (int i = 0; i < kFiles; ++i) {
        SCOPED_TRACE(i);
        const auto at = static_cast<std::size_t>(i);
        EXPECT_EQ(first[at].date_taken, ParseExifDate("2020:01:02 03:04:05"));
        EXPECT_EQ(second[at].date_taken,
                  ParseExifDate(i == 9 ? "2021:01:02 03:04:05" : "2020:01:02 03:04:05"));
    }
    // The changed file's entry went, and the file, changed just now, is not remembered yet.
    EXPECT_EQ(JpegFactsRecord::Load(record_path).size(), static_cast<std::size_t>(kFiles - 1));
    EXPECT_NE(SignatureAt(record_path), written);
    // A run that finds every entry and learns nothing leaves the record as it is.
    const FileSignature rewritten = SignatureAt(record_path);
    const std::vector<JpegFacts> third = ReadJpegFactsOfEach(paths, wanted, record_path);
    EXPECT_EQ(third[9].date_taken, ParseExifDate("2021:01:02 03:04:05"));
    EXPECT_EQ(third[10].date_taken, ParseExifDate("2020:01:02 03:04:05"));
    EXPECT_EQ(SignatureAt(record_path), rewritten);
}

}  // namespace
}  // namespace vellumark
