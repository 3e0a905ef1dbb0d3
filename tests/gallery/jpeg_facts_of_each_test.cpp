// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/jpeg_facts_of_each.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/file_descriptor.h"
#include "gallery/file_start_reader.h"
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

}  // namespace
}  // namespace vellumark
