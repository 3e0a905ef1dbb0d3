// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbnails/make_thumbnails.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <thread>

#include "gallery/jpeg_facts_record.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/many_scan_jpeg.h"
#include "tests/support/temp_folder.h"
#include "thumbnails/thumbnail_writer.h"

namespace vellumark {
namespace {

using testing_support::SetModifiedTime;
using testing_support::TempFolder;
using testing_support::WriteManyScanJpeg;
using testing_support::WriteNoisyJpeg;
using Clock = std::chrono::steady_clock;

// Runs MakeThumbnails on real folders of generated pictures and checks both its report and the
// files it leaves. Nearly every test builds a Gallery, fills its pictures folder, makes the
// thumbnails and compares the names found with those expected. File times are set explicitly where
// the choice between keeping and remaking matters, so no test has to wait for the clock.
// Cancelling is tested with a single worker, which makes the order of the pictures predictable.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The run's writer, linked in (the programs load it from the module).
ThumbnailWriter LinkedWriter(std::string& /*problem*/) {
    return &WriteThumbnail;
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Lists hidden files and folders as well, so a forgotten temporary file shows up in a comparison.
// The set makes the order in which the directory is read irrelevant.
std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A pictures folder and a thumbnails folder beside it, inside one temporary folder.
struct Gallery {
    TempFolder root;
    std::string pictures = root.MakeFolder("pictures");
    std::string thumbnails = root.Child("thumbnails");
    std::string records = root.Child("records");

    std::string Picture(const std::string& name) const { return pictures + "/" + name; }
    std::string Thumbnail(const std::string& name) const { return thumbnails + "/" + name; }
    ThumbnailReport Make(int size = 160, bool force = false, bool prune = false) const {
        ThumbnailRequest request{pictures, thumbnails, {size, 85}, 2, force, prune, records};
        return MakeThumbnails(request, LinkedWriter);
    }
};

// Width and height are those stored in the file, before the orientation is applied; the expected
// ones are those of the upright thumbnail.
struct ShapeCase {
    int width, height, orientation, box;
    int expected_width, expected_height;
};

TEST(MakeThumbnailsTest, ThumbnailsFitTheBoxUprightWithoutMetadata) {
    // The longer side is scaled to the box. For 800x600 with orientation 6 the upright picture is
    // 600x800, so 160/800 gives 120x160. For 1000x10 in a box of 64 the height would be 0.64,
    // which has to become 1 and not 0.
    const ShapeCase cases[] = {
        {800, 600, 1, 160, 160, 120},  // landscape
        {600, 800, 1, 160, 120, 160},  // portrait
        {800, 600, 6, 160, 120, 160},  // camera turned right: stored landscape, shown portrait
        {800, 600, 8, 160, 120, 160},  // turned left
        {800, 600, 3, 160, 160, 120},  // upside down
        {100, 80, 1, 160, 100, 80},    // smaller than the box: never enlarged
        {90, 120, 6, 160, 120, 90},    // small and turned
        {1000, 10, 1, 64, 64, 1},      // a thin strip keeps at least a pixel
    };
    for (const ShapeCase& shape : cases) {
        SCOPED_TRACE(testing::Message() << shape.width << "x" << shape.height << " orientation "
                                        << shape.orientation << " box " << shape.box);
        // A new gallery for each case, so no thumbnail of an earlier shape can be kept.
        Gallery gallery;
        WriteNoisyJpeg(gallery.Picture("photo.jpg"), shape.width, shape.height, shape.orientation);
        const ThumbnailReport report = gallery.Make(shape.box);
        ASSERT_EQ(report.made, 1u);
        JpegHeader thumbnail;
        ASSERT_TRUE(ReadJpegHeader(gallery.Thumbnail("photo.jpg"), thumbnail));
        EXPECT_EQ(thumbnail.width, shape.expected_width);
        EXPECT_EQ(thumbnail.height, shape.expected_height);
        // The pixels are already turned, so an orientation left in the file would make viewers
        // turn them a second time.
        EXPECT_EQ(thumbnail.orientation, 1);
        EXPECT_EQ(ReadBytes(gallery.Thumbnail("photo.jpg")).find("Exif"), std::string::npos);
    }
}

// Nine pictures go in: three are made and six fail, each for the reason its name suggests. One bad
// file must not end the run or spoil its neighbours.
TEST(MakeThumbnailsTest, BadPicturesAreNamedAndSkippedWhileTheOthersAreMade) {
    Gallery gallery;
    WriteNoisyJpeg(gallery.Picture("good.jpg"), 400, 300);
    WriteNoisyJpeg(gallery.Picture("whole.jpg"), 400, 300);
    const std::string whole = ReadBytes(gallery.Picture("whole.jpg"));
    // The first half keeps the header, so the file passes as a JPEG and fails only once it is
    // decoded.
    gallery.root.WriteFile("pictures/truncated.jpg", whole.substr(0, whole.size() / 2));
    gallery.root.WriteFile("pictures/empty.jpg", "");
    gallery.root.WriteFile("pictures/text.jpg", "not a picture at all\n");
    testing_support::WritePng(gallery.Picture("png.jpg"));
    // A small file whose header claims 3.6 billion pixels, so it has to be refused from the
    // header, before memory is set aside for it.
    testing_support::WriteJpegClaimingSize(gallery.Picture("good.jpg"), gallery.Picture("bomb.jpg"),
                                           60000, 60000);
    // Progressive pictures are decoded whole before shrinking: their limit is lower.
    WriteNoisyJpeg(gallery.root.Child("progressive.jpg"), 64, 48, 1, 90, true);
    // The source lies outside the pictures folder so that it is not counted itself. The claim of
    // 64 million pixels is far below that of bomb.jpg, so it tests the separate limit for
    // progressive pictures.
    testing_support::WriteJpegClaimingSize(gallery.root.Child("progressive.jpg"),
                                           gallery.Picture("progressive-bomb.jpg"), 8000, 8000);
    WriteNoisyJpeg(gallery.Picture("progressive.jpg"), 400, 300, 1, 90, true);

    const ThumbnailReport report = gallery.Make();

    EXPECT_EQ(report.problem, ThumbnailRunProblem::kNone);
    EXPECT_EQ(report.made, 3u);
    // This has to stop the test on a mismatch, as the loop below uses the same index for expected,
    // which has six entries.
    ASSERT_EQ(report.failed.size(), 6u);
    // In order of name: the report must be sorted that way although two workers finish in no fixed
    // order.
    const std::pair<std::string, ThumbnailFailure> expected[] = {
        {"bomb.jpg", ThumbnailFailure::kTooManyPixels},
        {"empty.jpg", ThumbnailFailure::kNotJpeg},
        {"png.jpg", ThumbnailFailure::kNotJpeg},
        {"progressive-bomb.jpg", ThumbnailFailure::kTooManyPixels},
        {"text.jpg", ThumbnailFailure::kNotJpeg},
        {"truncated.jpg", ThumbnailFailure::kUndecodable},
    };
    for (std::size_t i = 0; i < report.failed.size(); ++i) {
        EXPECT_EQ(report.failed[i].name, expected[i].first);
        EXPECT_EQ(report.failed[i].failure, expected[i].second) << expected[i].first;
    }
    // Only the good pictures have thumbnails, and no temporary file is left behind.
    EXPECT_EQ(NamesIn(gallery.thumbnails),
              (std::set<std::string>{"good.jpg", "progressive.jpg", "whole.jpg"}));
}

TEST(MakeThumbnailsTest, ProgressivePicturesOfTooManyScansAreRefusedQuicklyWhileOthersAreMade) {
    Gallery gallery;
    WriteNoisyJpeg(gallery.Picture("photo.jpg"), 400, 300);
    WriteNoisyJpeg(gallery.Picture("progressive.jpg"), 400, 300, 1, 90, true);
    // The limit itself is still allowed and one scan more is refused; this pair would catch a
    // comparison that is off by one.
    WriteManyScanJpeg(gallery.Picture("at-limit.jpg"), 64, 48, kMaxProgressiveScans);
    WriteManyScanJpeg(gallery.Picture("over-limit.jpg"), 64, 48, kMaxProgressiveScans + 1);
    // Within the pixel limit and 160 KB, yet some ten seconds of decoding when let through.
    WriteManyScanJpeg(gallery.Picture("scan-bomb.jpg"), 7000, 7000,
                      testing_support::kMostValidScans);

    // Started after the pictures are written, so only the run itself is timed.
    const Clock::time_point start = Clock::now();
    const ThumbnailReport report = gallery.Make();
    const double seconds = SecondsSince(start);

    EXPECT_EQ(report.made, 3u);
    ASSERT_EQ(report.failed.size(), 2u);
    const char* refused[] = {"over-limit.jpg", "scan-bomb.jpg"};
    for (std::size_t i = 0; i < report.failed.size(); ++i) {
        EXPECT_EQ(report.failed[i].name, refused[i]);
        EXPECT_EQ(report.failed[i].failure, ThumbnailFailure::kTooManyScans) << refused[i];
        // The number is spelled out, so a change to kMaxProgressiveScans has to be made here too.
        EXPECT_EQ(report.failed[i].detail, "more than 100") << refused[i];
    }
    EXPECT_EQ(NamesIn(gallery.thumbnails),
              (std::set<std::string>{"at-limit.jpg", "photo.jpg", "progressive.jpg"}));
    EXPECT_LT(seconds, 2.0) << "the pictures were refused from their markers, not decoded";
}

TEST(MakeThumbnailsTest, CancelInterruptsThePictureBeingDecoded) {
    Gallery gallery;
    WriteNoisyJpeg(gallery.Picture("a.jpg"), 200, 100);
    // As many scans as a picture may have, at the most pixels: seconds of decoding.
    WriteManyScanJpeg(gallery.Picture("b.jpg"), 7000, 7000, kMaxProgressiveScans);
    std::atomic<bool> cancel{false};
    std::promise<void> first_made;
    ThumbnailReport report;
    std::thread run([&] {
        report = MakeThumbnails(
            {gallery.pictures, gallery.thumbnails, {}, 1, false, false, {}}, LinkedWriter,
            [&](std::size_t done, std::size_t) {
                if (done == 1) first_made.set_value();
            },
            &cancel);
    });
    first_made.get_future().wait();
    // The one worker went straight on to b.jpg; let its decoding get under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Clock::time_point cancelled_at = Clock::now();
    cancel = true;
    run.join();
    const double seconds = SecondsSince(cancelled_at);

    // A picture decoded to its end would be made, which the checks below see; the bound only
    // keeps a stop that never comes from holding the test up, with room for a busy machine.
    EXPECT_LT(seconds, 2.0);
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(report.made, 1u);
    EXPECT_TRUE(report.failed.empty()) << "an interrupted picture is not a bad one";
    EXPECT_EQ(NamesIn(gallery.thumbnails), std::set<std::string>{"a.jpg"});
}

TEST(MakeThumbnailsTest, SecondRunKeepsCurrentThumbnailsWithoutReadingTheirPictures) {
    Gallery gallery;
    WriteNoisyJpeg(gallery.Picture("a.jpg"), 400, 300);
    WriteNoisyJpeg(gallery.Picture("b.jpg"), 400, 300);
    ASSERT_EQ(gallery.Make().made, 2u);

    // A picture damaged behind the thumbnail's back but older than it is never decoded again.
    gallery.root.WriteFile("pictures/a.jpg", "damaged");
    // Writing the damage gave the picture a new time, which alone would have it made again. An
    // hour back makes it older than its thumbnail.
    SetModifiedTime(gallery.Picture("a.jpg"), -3600);
    SetModifiedTime(gallery.Picture("b.jpg"), -3600);
    ThumbnailReport second = gallery.Make();
    // Had a.jpg been opened for decoding, it would be listed as failed; an empty list shows that
    // its time was enough to pass it over.
    EXPECT_EQ(second.made, 0u);
    EXPECT_EQ(second.kept, 2u);
    EXPECT_TRUE(second.failed.empty());

    // --force decodes again, and so finds the damage.
    ThumbnailReport forced = gallery.Make(160, true);
    // Only b.jpg can be made again, as the damaged a.jpg now fails.
    EXPECT_EQ(forced.made, 1u);
    ASSERT_EQ(forced.failed.size(), 1u);
    EXPECT_EQ(forced.failed[0].name, "a.jpg");
}

TEST(MakeThumbnailsTest, ThumbnailIsMadeAgainWhenOlderThanItsPictureOrOfAnotherSize) {
    Gallery gallery;
    WriteNoisyJpeg(gallery.Picture("a.jpg"), 400, 300);
    WriteNoisyJpeg(gallery.Picture("small.jpg"), 100, 50);
    ASSERT_EQ(gallery.Make().made, 2u);

    SetModifiedTime(gallery.Picture("a.jpg"), 3600);  // edited after the thumbnail was made
    ThumbnailReport newer = gallery.Make();
    EXPECT_EQ(newer.made, 1u);
    EXPECT_EQ(newer.kept, 1u);  // the small picture's thumbnail is its own size, so current

    // Both pictures are now older than their thumbnails, so only the new size can be a reason to
    // make them again.
    SetModifiedTime(gallery.Picture("a.jpg"), -3600);
    SetModifiedTime(gallery.Picture("small.jpg"), -3600);
    // Both thumbnails are too large for a box of 80: a.jpg has one of 160x120, and small.jpg has
    // one of 100x50.
    ThumbnailReport resized = gallery.Make(80);
    EXPECT_EQ(resized.made, 2u);
    JpegHeader thumbnail;
    ASSERT_TRUE(ReadJpegHeader(gallery.Thumbnail("a.jpg"), thumbnail));
    EXPECT_EQ(thumbnail.width, 80);
}

FileSignature SignatureAt(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return SignatureOf(status);
}

// The record of the sizes is trusted while the thumbnail's status is the one it was read
// under, and not once anything changed the thumbnail, even its permissions. Thumbnails made
// seconds ago are not remembered, so the record is written by hand, with sizes that tell
// whether it was heeded.
TEST(MakeThumbnailsTest, ARememberedSizeIsTrustedOnlyWhileTheThumbnailIsUnchanged) {
    Gallery gallery;
    WriteNoisyJpeg(gallery.Picture("a.jpg"), 400, 300);
    WriteNoisyJpeg(gallery.Picture("b.jpg"), 400, 300);
    ASSERT_EQ(gallery.Make().made, 2u);
    SetModifiedTime(gallery.Picture("a.jpg"), -3600);
    SetModifiedTime(gallery.Picture("b.jpg"), -3600);
    const std::string record_path =
        JpegFactsRecordPath(gallery.records, gallery.thumbnails, {.size = true});
    const auto remember = [&](const std::vector<std::pair<std::string, ImageSize>>& claims) {
        std::vector<RememberedFacts> entries;
        for (const auto& [name, size] : claims) {
            JpegFacts facts;
            facts.size = size;
            entries.push_back(
                Remember(SignatureAt(gallery.Thumbnail(name)), {.size = true}, facts));
        }
        JpegFactsRecord record;
        record.Keep(entries);
        std::string problem;
        ASSERT_TRUE(record.Save(record_path, problem)) << problem;
    };

    // A record claiming another size for a's thumbnail, under its status: it is made again.
    remember({{"a.jpg", {200, 150}}, {"b.jpg", {160, 120}}});
    ThumbnailReport report = gallery.Make();
    EXPECT_EQ(report.made, 1u);
    EXPECT_EQ(report.kept, 1u);

    // A thumbnail of the wrong size that the record claims is right is kept while unchanged...
    WriteNoisyJpeg(gallery.Thumbnail("b.jpg"), 100, 75);
    SetModifiedTime(gallery.Picture("b.jpg"), -3600);
    remember({{"b.jpg", {160, 120}}});
    EXPECT_EQ(gallery.Make().kept, 2u);
    // ...and read again once its status changes, though neither its bytes nor its times did.
    ASSERT_EQ(chmod(gallery.Thumbnail("b.jpg").c_str(), 0600), 0);
    report = gallery.Make();
    EXPECT_EQ(report.made, 1u);
    JpegHeader thumbnail;
    ASSERT_TRUE(ReadJpegHeader(gallery.Thumbnail("b.jpg"), thumbnail));
    EXPECT_EQ(thumbnail.width, 160);
}

// End to end: a run over thumbnails that have settled remembers their sizes, and the next
// run over them keeps every one without changing the record.
TEST(MakeThumbnailsTest, ARunRemembersTheSizesOfSettledThumbnailsForTheNext) {
    Gallery gallery;
    WriteNoisyJpeg(gallery.Picture("a.jpg"), 400, 300);
    WriteNoisyJpeg(gallery.Picture("small.jpg"), 100, 50);
    ASSERT_EQ(gallery.Make().made, 2u);
    const std::string record_path =
        JpegFactsRecordPath(gallery.records, gallery.thumbnails, {.size = true});
    EXPECT_FALSE(std::filesystem::exists(record_path));
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettledSeconds * 1000 + 300));

    EXPECT_EQ(gallery.Make().kept, 2u);
    // Both thumbnails, and the small picture whose size told that its thumbnail is right.
    EXPECT_EQ(JpegFactsRecord::Load(record_path).size(), 3u);
    const FileSignature written = SignatureAt(record_path);
    EXPECT_EQ(gallery.Make().kept, 2u);
    EXPECT_EQ(SignatureAt(record_path), written);
    EXPECT_EQ(NamesIn(gallery.thumbnails), (std::set<std::string>{"a.jpg", "small.jpg"}));
}

TEST(MakeThumbnailsTest, AThumbnailWhoseHeaderCannotBeReadIsMadeAgain) {
    Gallery gallery;
    WriteNoisyJpeg(gallery.Picture("a.jpg"), 400, 300);
    ASSERT_EQ(gallery.Make().made, 1u);
    const std::string made = ReadBytes(gallery.Thumbnail("a.jpg"));
    for (const std::string& damaged : {std::string("not a picture"), made.substr(0, 20)}) {
        SCOPED_TRACE(damaged.size());
        gallery.root.WriteFile("thumbnails/a.jpg", damaged);
        SetModifiedTime(gallery.Picture("a.jpg"), -3600);  // the damaged thumbnail is newer
        EXPECT_EQ(gallery.Make().made, 1u);
        EXPECT_EQ(ReadBytes(gallery.Thumbnail("a.jpg")).size(), made.size());
    }
}

// A pipe where the thumbnail belongs: opened to be checked, it must not wait for a writer.
TEST(MakeThumbnailsTest, APipeUnderTheThumbnailsNameIsReplacedWithoutWaiting) {
    Gallery gallery;
    WriteNoisyJpeg(gallery.Picture("a.jpg"), 400, 300);
    ASSERT_EQ(mkdir(gallery.thumbnails.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(gallery.Thumbnail("a.jpg").c_str(), 0644), 0);
    EXPECT_EQ(gallery.Make().made, 1u);
    EXPECT_TRUE(std::filesystem::is_regular_file(gallery.Thumbnail("a.jpg")));
}

// A thumbnail is current when its longer side equals the smaller of the box and the picture's
// longer side. For 400x300 and a box of 200 that is 200, not the 160 at hand, so it is made again;
// for 100x50 and the same box it is 100, so it is kept.
TEST(MakeThumbnailsTest, ThumbnailIsMadeAgainForALargerBoxUnlessItsPictureIsThatSmall) {
    struct Case {
        int picture_width, picture_height;
        int first_box, second_box;
        bool made_again;
        int width;  // of the thumbnail after the second run
    };
    const Case cases[] = {
        {400, 300, 160, 160, false, 160},  // same box
        {400, 300, 160, 200, true, 200},   // a larger box: the thumbnail grows
        {400, 300, 160, 400, true, 400},   // as large as the picture
        {400, 300, 160, 80, true, 80},     // a smaller box
        {100, 50, 160, 200, false, 100},   // the picture is smaller than both: never enlarged
        {100, 50, 160, 100, false, 100},   // the box is the picture's size
        {100, 50, 160, 80, true, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture_width << "x" << c.picture_height << " box "
                                        << c.first_box << " then " << c.second_box);
        Gallery gallery;
        WriteNoisyJpeg(gallery.Picture("a.jpg"), c.picture_width, c.picture_height);
        ASSERT_EQ(gallery.Make(c.first_box).made, 1u);
        SetModifiedTime(gallery.Picture("a.jpg"), -3600);  // the thumbnail is newer

        const ThumbnailReport second = gallery.Make(c.second_box);
        EXPECT_EQ(second.made, c.made_again ? 1u : 0u);
        EXPECT_EQ(second.kept, c.made_again ? 0u : 1u);
        JpegHeader thumbnail;
        ASSERT_TRUE(ReadJpegHeader(gallery.Thumbnail("a.jpg"), thumbnail));
        // Every picture here is wider than high, so the width is the side that the box limits.
        EXPECT_EQ(thumbnail.width, c.width);
    }
}

TEST(MakeThumbnailsTest, ThumbnailsAreReadableByAllWhateverTheUmask) {
    // Ordinary file creation would give different rights under each of these: 0077 takes away all
    // access for others, and 0002 leaves the group able to write.
    for (const mode_t mask : {mode_t{0022}, mode_t{0077}, mode_t{0002}}) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << mask);
        Gallery gallery;
        WriteNoisyJpeg(gallery.Picture("a.jpg"), 200, 100);
        const mode_t before = umask(mask);
        const ThumbnailReport report = gallery.Make();
        // The umask belongs to the whole process, so it is put back before the first assertion
        // that could leave the test.
        umask(before);
        ASSERT_EQ(report.made, 1u);
        struct stat status {};
        ASSERT_EQ(stat(gallery.Thumbnail("a.jpg").c_str(), &status), 0);
        // The mask drops the file type but keeps the set-id and sticky bits, which must be clear
        // too.
        EXPECT_EQ(status.st_mode & 07777, 0644u);
    }
}

TEST(MakeThumbnailsTest, ThumbnailThatCannotTakeItsNameLeavesNoTemporaryFileBehind) {
    Gallery gallery;
    WriteNoisyJpeg(gallery.Picture("blocked.jpg"), 200, 100);
    WriteNoisyJpeg(gallery.Picture("free.jpg"), 200, 100);
    // A folder in the way of the thumbnail's name: the final rename fails.
    gallery.root.MakeFolder("thumbnails/blocked.jpg");
    // The file inside shows that the folder is left alone, not emptied or replaced to make room.
    gallery.root.WriteFile("thumbnails/blocked.jpg/inside", "kept");

    const ThumbnailReport report = gallery.Make();

    EXPECT_EQ(report.made, 1u);
    ASSERT_EQ(report.failed.size(), 1u);
    EXPECT_EQ(report.failed[0].name, "blocked.jpg");
    EXPECT_EQ(report.failed[0].failure, ThumbnailFailure::kCannotWrite);
    EXPECT_FALSE(report.failed[0].detail.empty());
    // A temporary file left after the failed rename would be a third name here.
    EXPECT_EQ(NamesIn(gallery.thumbnails), (std::set<std::string>{"blocked.jpg", "free.jpg"}));
    EXPECT_EQ(ReadBytes(gallery.Thumbnail("blocked.jpg/inside")), "kept");
}

TEST(MakeThumbnailsTest, ThumbnailsWithoutAPictureAreReportedAndDeletedOnlyWhenPruning) {
    Gallery gallery;
    WriteNoisyJpeg(gallery.Picture("kept.jpg"), 200, 100);
    // No run has made this folder yet, and the stale thumbnail has to be in it before the first
    // one.
    ASSERT_EQ(mkdir(gallery.thumbnails.c_str(), 0755), 0);
    WriteNoisyJpeg(gallery.Thumbnail("gone.jpg"), 20, 10);
    gallery.root.WriteFile("thumbnails/notes.txt", "mine");

    ThumbnailReport report = gallery.Make();
    // notes.txt has no picture either, but it is not reported: files that are not thumbnails are
    // none of the run's business.
    EXPECT_EQ(report.stale, std::vector<std::string>{"gone.jpg"});
    EXPECT_EQ(report.pruned, 0u);
    EXPECT_TRUE(std::filesystem::exists(gallery.Thumbnail("gone.jpg")));

    // The same folder again, now with pruning: only what the first run called stale goes, and
    // notes.txt stays.
    report = gallery.Make(160, false, true);
    EXPECT_EQ(report.pruned, 1u);
    EXPECT_EQ(NamesIn(gallery.thumbnails), (std::set<std::string>{"kept.jpg", "notes.txt"}));
}

// Names that differ in letter case only are different pictures, wherever they sort.
TEST(MakeThumbnailsTest, StaleThumbnailsAreFoundAmongNamesOfEveryOrder) {
    Gallery gallery;
    for (const char* name : {"a.jpg", "B.jpg", "c.jpg", "\xC3\xA9t\xC3\xA9.jpg"})
        WriteNoisyJpeg(gallery.Picture(name), 40, 30);
    ASSERT_EQ(mkdir(gallery.thumbnails.c_str(), 0755), 0);
    for (const char* name : {"A.jpg", "b.jpg", "d.jpg", "_z.jpg", "\xC3\xA9t\xC3\xA9s.jpg"})
        WriteNoisyJpeg(gallery.Thumbnail(name), 40, 30);
    const ThumbnailReport report = gallery.Make();
    EXPECT_EQ(report.made, 4u);
    EXPECT_EQ(report.stale, (std::vector<std::string>{"A.jpg", "b.jpg", "d.jpg", "_z.jpg",
                                                      "\xC3\xA9t\xC3\xA9s.jpg"}));
}

TEST(MakeThumbnailsTest, WritesNothingOutsideTheThumbnailsFolder) {
    Gallery gallery;
    WriteNoisyJpeg(gallery.Picture("linked.jpg"), 200, 100);
    const std::string outside = gallery.root.WriteFile("outside.jpg", "precious");
    ASSERT_EQ(mkdir(gallery.thumbnails.c_str(), 0755), 0);
    // A link in the thumbnails folder is replaced, not written through.
    ASSERT_EQ(symlink(outside.c_str(), gallery.Thumbnail("linked.jpg").c_str()), 0);

    EXPECT_EQ(gallery.Make().made, 1u);
    // Writing through the link would have replaced these bytes. The next check shows that the name
    // now belongs to a file of its own.
    EXPECT_EQ(ReadBytes(outside), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(gallery.Thumbnail("linked.jpg")));
    // The pictures folder must gain nothing either, not even a temporary file.
    EXPECT_EQ(NamesIn(gallery.pictures), std::set<std::string>{"linked.jpg"});
}

TEST(MakeThumbnailsTest, UnusableFoldersAndSettingsStopTheRunBeforeAnyWork) {
    Gallery gallery;
    WriteNoisyJpeg(gallery.Picture("a.jpg"), 200, 100);
    const std::string picture = ReadBytes(gallery.Picture("a.jpg"));
    struct Case {
        std::string pictures, thumbnails;
        int size, quality;
        ThumbnailRunProblem problem;
    };
    const Case cases[] = {
        {gallery.pictures, gallery.pictures, 160, 85, ThumbnailRunProblem::kSameFolder},
        {gallery.pictures, gallery.pictures + "/.", 160, 85, ThumbnailRunProblem::kSameFolder},
        {gallery.root.Child("none"), gallery.thumbnails, 160, 85,
         ThumbnailRunProblem::kNoPicturesFolder},
        {gallery.pictures, gallery.root.Child("no/such/parent"), 160, 85,
         ThumbnailRunProblem::kCannotMakeThumbnailsFolder},
        {gallery.pictures, gallery.thumbnails, 0, 85, ThumbnailRunProblem::kBadSize},
        {gallery.pictures, gallery.thumbnails, 160, 101, ThumbnailRunProblem::kBadQuality},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToText(c.problem));
        const ThumbnailReport report = MakeThumbnails(
            {c.pictures, c.thumbnails, {c.size, c.quality}, 1, false, false, {}}, LinkedWriter);
        EXPECT_EQ(report.problem, c.problem);
        EXPECT_EQ(report.made, 0u);
    }
    EXPECT_EQ(ReadBytes(gallery.Picture("a.jpg")), picture);
}

TEST(MakeThumbnailsTest, CancellingKeepsTheThumbnailsAlreadyMade) {
    Gallery gallery;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        WriteNoisyJpeg(gallery.Picture(name), 200, 100);
    std::atomic<bool> cancel{false};
    std::size_t calls = 0;
    const ThumbnailReport report = MakeThumbnails(
        {gallery.pictures, gallery.thumbnails, {}, 1, false, false, {}}, LinkedWriter,
        [&](std::size_t done, std::size_t total) {
            ++calls;
            EXPECT_EQ(total, 4u);
            if (done == 2) cancel = true;
        },
        &cancel);
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(report.made, 2u);
    EXPECT_EQ(calls, 2u);
    EXPECT_EQ(NamesIn(gallery.thumbnails), (std::set<std::string>{"a.jpg", "b.jpg"}));
}

// Thousands of pictures shrunk eight at a time: with libvips' run-time compiled code (liborc
// 0.4.33), such a run corrupted liborc's code memory within seconds and crashed: in two runs of
// three on 15 cores, in none on 2.
TEST(MakeThumbnailsTest, ThousandsOfPicturesMadeSideBySideAllArrive) {
    Gallery gallery;
    constexpr std::size_t kPictures = 3000;
    const std::string first = gallery.Picture("p0.jpg");
    WriteNoisyJpeg(first, 400, 300, 1, 50, false, 2.0);
    for (std::size_t i = 1; i < kPictures; ++i) {
        const std::string name = gallery.Picture("p" + std::to_string(i) + ".jpg");
        ASSERT_EQ(link(first.c_str(), name.c_str()), 0) << name;
    }
    const ThumbnailReport report = MakeThumbnails(
        {gallery.pictures, gallery.thumbnails, {160, 85}, 8, false, false, {}}, LinkedWriter);
    EXPECT_EQ(report.made, kPictures);
    EXPECT_TRUE(report.failed.empty());
    EXPECT_EQ(NamesIn(gallery.thumbnails).size(), kPictures);
}

// The writer comes from a module that brings libvips: a run with nothing to make never asks for
// it, and one that cannot have it stops with the reason, having made nothing.
TEST(MakeThumbnailsTest, TheWriterIsAskedForOnlyWhenAPictureNeedsAThumbnail) {
    Gallery gallery;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        WriteNoisyJpeg(gallery.Picture(name), 400, 300);
    ASSERT_EQ(gallery.Make().made, 3u);
    std::atomic<int> asked{0};
    const ThumbnailWriterLoader none = [&asked](std::string& problem) -> ThumbnailWriter {
        ++asked;
        problem = "no module here";
        return nullptr;
    };
    const ThumbnailRequest request{gallery.pictures, gallery.thumbnails, {}, 2, false, false, {}};

    const ThumbnailReport nothing_to_do = MakeThumbnails(request, none);
    EXPECT_EQ(nothing_to_do.problem, ThumbnailRunProblem::kNone);
    EXPECT_EQ(nothing_to_do.kept, 3u);
    EXPECT_EQ(asked, 0);

    SetModifiedTime(gallery.Picture("b.jpg"), 3600);  // edited since
    gallery.root.WriteFile("thumbnails/c.jpg", "damaged");
    const std::string before = ReadBytes(gallery.Thumbnail("b.jpg"));
    const ThumbnailReport cannot = MakeThumbnails(request, none);
    EXPECT_EQ(cannot.problem, ThumbnailRunProblem::kNoThumbnailMaker);
    EXPECT_EQ(cannot.problem_detail, "no module here");
    EXPECT_EQ(cannot.made, 0u);
    EXPECT_TRUE(cannot.failed.empty());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReadBytes(gallery.Thumbnail("b.jpg")), before);
    EXPECT_EQ(ReadBytes(gallery.Thumbnail("c.jpg")), "damaged");
}

TEST(MakeThumbnailsTest, OnlyAbandonedTemporaryFilesAreCleanedUp) {
    Gallery gallery;
    ASSERT_EQ(mkdir(gallery.thumbnails.c_str(), 0755), 0);
    const std::string old_name = std::string(kTemporaryThumbnailPrefix) + "old";
    const std::string fresh_name = std::string(kTemporaryThumbnailPrefix) + "fresh";
    // Two hours old is taken as left behind by a run that died. The fresh file below may belong to
    // a run still at work, so deleting it would break that run.
    SetModifiedTime(gallery.root.WriteFile("thumbnails/" + old_name, "half"), -2L * 3600);
    gallery.root.WriteFile("thumbnails/" + fresh_name, "another run's");
    // There are no pictures here, so cleaning up is all this run can do to the folder.
    gallery.Make();
    EXPECT_EQ(NamesIn(gallery.thumbnails), std::set<std::string>{fresh_name});
}

TEST(ThumbnailsFolderBesideTest, NamesASiblingOfThePicturesFolder) {
    EXPECT_EQ(ThumbnailsFolderBeside("/photos/trip"), "/photos/trip-thumbnails");
    // Slashes at the end are dropped first; otherwise the suffix would name a folder inside the
    // pictures folder instead of beside it.
    EXPECT_EQ(ThumbnailsFolderBeside("/photos/trip//"), "/photos/trip-thumbnails");
    EXPECT_EQ(ThumbnailsFolderBeside("trip"), "trip-thumbnails");
    // The root has no name to add the suffix to, so the folder is called plain "thumbnails",
    // without the hyphen.
    EXPECT_EQ(ThumbnailsFolderBeside("/"), "/thumbnails");
}

}  // namespace
}  // namespace vellumark
