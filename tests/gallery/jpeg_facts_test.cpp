// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/jpeg_facts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/jpeg_marker_files.h"
#include "tests/support/temp_folder.h"

namespace vellumark {
namespace {

using testing_support::ExifSegment;
using testing_support::IptcSegment;
using testing_support::JpegWithSegments;
using testing_support::Segment;
using testing_support::TempFolder;
using testing_support::XmpSegment;

constexpr JpegFactsWanted kEverything{.size = true, .date_taken = true, .caption = true};

// A segment no reader looks at, `size` bytes of payload (at most 65533).
std::string Padding(std::size_t size) {
    return Segment(0xE2, std::string(size, 'p'));
}

struct SizeCase {
    const char* name;
    std::string file;
    std::optional<ImageSize> size;
};

// Read from disk as well as from memory: the file is read a window at a time, and a frame
// header beyond the first window must still be found.
TEST(JpegFactsTest, SizeComesFromTheFrameHeaderOrNotAtAll) {
    std::string progressive = JpegWithSegments(160, 120, {});
    progressive[2 + 1] = '\xC2';
    std::string fill_bytes = JpegWithSegments(33, 7, {Padding(10)});
    fill_bytes.insert(2, "\xFF\xFF");
    std::string zero_width = JpegWithSegments(0, 90, {});
    const std::string whole = JpegWithSegments(320, 240, {ExifSegment("2020:01:01 10:00:00", {})});
    const std::vector<SizeCase> cases = {
        {"plain", JpegWithSegments(120, 90, {}), ImageSize{120, 90}},
        {"after metadata", whole, ImageSize{320, 240}},
        {"past the first window", JpegWithSegments(7, 5, {Padding(65000), Padding(65000)}),
         ImageSize{7, 5}},
        {"progressive", progressive, ImageSize{160, 120}},
        {"after fill bytes", fill_bytes, ImageSize{33, 7}},
        {"largest", JpegWithSegments(65535, 65535, {}), ImageSize{65535, 65535}},
        {"zero width", zero_width, std::nullopt},
        {"not a JPEG", "GIF89a and then some", std::nullopt},
        {"empty", "", std::nullopt},
        {"cut before the frame", whole.substr(0, whole.find("\xFF\xC0")), std::nullopt},
        {"cut inside the frame", whole.substr(0, whole.find("\xFF\xC0") + 6), std::nullopt},
        {"segment length below 2", std::string("\xFF\xD8\xFF\xE0\x00\x01", 6) + whole.substr(2),
         std::nullopt},
    };
    const TempFolder folder;
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseJpegFacts(c.file, {.size = true}).size, c.size);
        EXPECT_EQ(ReadJpegFacts(folder.WriteFile("f.jpg", c.file), {.size = true}).size, c.size);
    }
    EXPECT_EQ(ReadJpegFacts(folder.Child("missing.jpg"), kEverything).size, std::nullopt);
    EXPECT_EQ(ReadJpegFacts(folder.path(), kEverything).size, std::nullopt);
}

struct CaptionCase {
    const char* name;
    std::vector<std::string> segments;
    std::string caption;
};

TEST(JpegFactsTest, CaptionIsTheFirstOfExifIptcAndXmpThatIsNotBlank) {
    const std::vector<CaptionCase> cases = {
        {"exif wins", {XmpSegment("xmp"), IptcSegment("iptc"), ExifSegment({}, "exif")}, "exif"},
        {"blank exif gives way",
         {ExifSegment({}, "   \t "), IptcSegment("iptc"), XmpSegment("xmp")},
         "iptc"},
        {"xmp last", {ExifSegment("2001:01:01 00:00:00", {}), XmpSegment("xmp")}, "xmp"},
        {"big-endian exif, trimmed",
         {ExifSegment({}, "  harbour at dawn  ", false)},
         "harbour at dawn"},
        {"short exif text held in the entry", {ExifSegment({}, "abc")}, "abc"},
        {"xml references decoded",
         {XmpSegment("&lt;b&gt; &amp; &quot;q&quot; &#233;&#x263A; &bogus; &#xZZ;")},
         "<b> & \"q\" \xC3\xA9\xE2\x98\xBA &bogus; &#xZZ;"},
        {"hostile text kept as it is for the escaper",
         {IptcSegment("\"><script>alert(1)</script>\nEOS;")},
         "\"><script>alert(1)</script>\nEOS;"},
        {"none", {Padding(30)}, ""},
    };
    for (const CaptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = JpegWithSegments(10, 10, c.segments);
        EXPECT_EQ(ParseJpegFacts(file, {.caption = true}).caption, c.caption);
    }
}

TEST(JpegFactsTest, DateTakenComesFromExifDateTimeOriginal) {
    const std::string dated = JpegWithSegments(10, 10, {ExifSegment("2019:07:14 18:30:05", {})});
    EXPECT_EQ(ParseJpegFacts(dated, {.date_taken = true}).date_taken, 20190714183005);
    EXPECT_EQ(
        ParseJpegFacts(JpegWithSegments(10, 10, {ExifSegment("2019:07:14 18:30:05", {}, false)}),
                       {.date_taken = true})
            .date_taken,
        20190714183005);
    // Unwanted facts are not given.
    EXPECT_EQ(ParseJpegFacts(dated, {.size = true}).date_taken, std::nullopt);
    EXPECT_EQ(ParseJpegFacts(JpegWithSegments(10, 10, {}), kEverything).date_taken, std::nullopt);
}

TEST(JpegFactsTest, ExifDatesAreRealDatesOrNone) {
    const std::vector<std::pair<std::string, std::optional<DateKey>>> cases = {
        {"2024:02:29 23:59:60", 20240229235960},
        {"0001:01:01 00:00:00", 10101000000},
        {"2024:02:29 23:59:59 and more", 20240229235959},
        {"0000:00:00 00:00:00", std::nullopt},
        {"    :  :     :  :  ", std::nullopt},
        {"2024-02-29 23:59:59", std::nullopt},
        {"2024:13:01 00:00:00", std::nullopt},
        {"2024:12:32 00:00:00", std::nullopt},
        {"2024:12:31 24:00:00", std::nullopt},
        {"2024:12:31 23:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, key] : cases)
        EXPECT_EQ(ParseExifDate(text), key) << text;
}

// Damaged files: every cut of a file holding every kind of segment, and offsets and counts that
// point outside the segment, give what can be read and never read out of bounds (the sanitizer
// builds check this).
TEST(JpegFactsTest, DamagedMetadataGivesWhatCanBeRead) {
    const std::string full = JpegWithSegments(
        64, 48,
        {ExifSegment("2018:03:04 05:06:07", "a description long enough to be stored apart"),
         IptcSegment("iptc"), XmpSegment("xmp")});
    for (std::size_t length = 0; length <= full.size(); ++length)
        ParseJpegFacts(std::string_view(full).substr(0, length), kEverything);
    const JpegFacts whole = ParseJpegFacts(full, kEverything);
    EXPECT_EQ(whole.size, (ImageSize{64, 48}));
    EXPECT_EQ(whole.date_taken, 20180304050607);

    // Every four bytes of the EXIF segment in turn set to 0xFF: offsets, counts and types
    // that lie.
    const std::size_t exif_at = full.find("Exif");
    const std::size_t exif_end = full.find("\xFF\xED");
    for (std::size_t at = exif_at + 6; at + 4 <= exif_end; ++at) {
        std::string damaged = full;
        damaged.replace(at, 4, "\xFF\xFF\xFF\xFF");
        EXPECT_EQ(ParseJpegFacts(damaged, kEverything).size, (ImageSize{64, 48})) << at;
    }
}

}  // namespace
}  // namespace vellumark
