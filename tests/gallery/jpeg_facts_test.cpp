// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/jpeg_facts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/jpeg_marker_files.h"
#include "tests/support/temp_folder.h"

namespace vellumark {
namespace {

using testing_support::CutPayload;
using testing_support::ExifSegment;
using testing_support::FrameHeader;
using testing_support::IptcRecordsSegment;
using testing_support::IptcSegment;
using testing_support::JpegWithSegments;
using testing_support::ScanHeader;
using testing_support::Segment;
using testing_support::TempFolder;
using testing_support::WithDeclaredLength;
using testing_support::XmpSegment;

constexpr JpegFactsWanted kEverything{.size = true, .date_taken = true, .caption = true};

// A segment no reader looks at, `size` bytes of payload (at most 65533).
std::string Padding(std::size_t size) {
    return Segment(0xE2, std::string(size, 'p'));
}

// Start of image, then `parts` as they are: no frame or scan unless given.
std::string Jpeg(const std::vector<std::string>& parts) {
    std::string out = "\xFF\xD8";
    for (const std::string& part : parts)
        out += part;
    return out;
}

// `segment` cut just before the first `text` in it, its length telling the truth.
std::string CutBefore(const std::string& segment, std::string_view text) {
    return CutPayload(segment, segment.find(text) - 4);
}

// The XMP segment of `packet`, a whole XMP packet as stored.
std::string XmpPacketSegment(std::string_view packet) {
    return Segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + std::string(packet));
}

// What one file gives, read from memory and from disk alike.
struct WalkCase {
    const char* name;
    std::string file;
    std::optional<ImageSize> size;
    std::string caption;
    std::optional<DateKey> date_taken;
};

void ExpectFacts(const std::vector<WalkCase>& cases, JpegFactsWanted wanted) {
    const TempFolder folder;
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const JpegFacts from_memory = ParseJpegFacts(c.file, wanted);
        const JpegFacts from_disk = ReadJpegFacts(folder.WriteFile("f.jpg", c.file), wanted);
        for (const JpegFacts& facts : {from_memory, from_disk}) {
            EXPECT_EQ(facts.size, c.size);
            EXPECT_EQ(facts.caption, c.caption);
            EXPECT_EQ(facts.date_taken, c.date_taken);
        }
    }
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
        {"zero height", JpegWithSegments(90, 0, {}), std::nullopt},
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
        {"lone surrogate half becomes U+FFFD",
         {XmpSegment("a&#xD800;b")},
         "a\xEF\xBF\xBD"
         "b"},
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

// A segment's length is believed only as far as it can be: one below 2 (which would count its
// own length bytes as less than nothing) ends the walk, and so does one past the end of the
// file, without reading what lies under it.
TEST(JpegFactsTest, SegmentLengthsThatLieEndTheWalk) {
    const std::string exif = ExifSegment("2020:01:01 10:00:00", "hidden");
    const std::vector<WalkCase> cases = {
        {"length 0 over an EXIF payload",
         Jpeg({WithDeclaredLength(exif, 0), FrameHeader(8, 6), ScanHeader()}), std::nullopt, "",
         std::nullopt},
        {"length 1 over an EXIF payload",
         Jpeg({WithDeclaredLength(exif, 1), FrameHeader(8, 6), ScanHeader()}), std::nullopt, "",
         std::nullopt},
        {"length past the end, over the frame",
         Jpeg({WithDeclaredLength(Padding(4), 0xFFFF), FrameHeader(8, 6), ScanHeader()}),
         std::nullopt, "", std::nullopt},
        {"segment cut by the end of the file gives what it holds",
         Jpeg({FrameHeader(8, 6), WithDeclaredLength(XmpSegment("cut short"), 0xFFFF)}),
         ImageSize{8, 6}, "cut short", std::nullopt},
        {"segment cut inside its length", Jpeg({FrameHeader(8, 6), std::string("\xFF\xE1\x00", 3)}),
         ImageSize{8, 6}, "", std::nullopt},
    };
    ExpectFacts(cases, kEverything);
}

// Markers end at the first scan: what follows is image data, whatever its bytes look like.
// Standalone markers (restart, TEM) have no length and are stepped over.
TEST(JpegFactsTest, MarkersEndAtTheScan) {
    const std::vector<WalkCase> cases = {
        {"metadata after the scan",
         Jpeg({FrameHeader(8, 6), ScanHeader(), XmpSegment("xmp"),
               ExifSegment("2020:01:01 10:00:00", "exif")}),
         ImageSize{8, 6}, "", std::nullopt},
        {"frame header after the scan", Jpeg({ScanHeader(), FrameHeader(8, 6)}), std::nullopt, "",
         std::nullopt},
        {"standalone markers before the frame",
         Jpeg({"\xFF\xD0", "\xFF\x01", "\xFF\xD7", FrameHeader(8, 6), ScanHeader()}),
         ImageSize{8, 6}, "", std::nullopt},
    };
    ExpectFacts(cases, kEverything);
}

// A file has one frame header before its scan; should it have more, the first decides, with or
// without a size in it, whatever other facts are wanted. DHT (C4), JPG (C8) and DAC (CC) share
// the frame headers' range of markers but are none.
TEST(JpegFactsTest, FirstFrameHeaderDecidesTheSize) {
    const std::string table_bytes("\x10\x00\x03\x00\x04\x00", 6);
    const std::vector<WalkCase> cases = {
        {"two frame headers", Jpeg({FrameHeader(8, 6), FrameHeader(100, 200, 0xC2), ScanHeader()}),
         ImageSize{8, 6}, "", std::nullopt},
        {"first frame header of zero height",
         Jpeg({FrameHeader(8, 0), FrameHeader(100, 200), ScanHeader()}), std::nullopt, "",
         std::nullopt},
        {"Huffman table before the frame",
         Jpeg({Segment(0xC4, table_bytes), FrameHeader(8, 6), ScanHeader()}), ImageSize{8, 6}, "",
         std::nullopt},
        {"JPG extension before the frame",
         Jpeg({Segment(0xC8, table_bytes), FrameHeader(8, 6), ScanHeader()}), ImageSize{8, 6}, "",
         std::nullopt},
        {"arithmetic conditioning before the frame",
         Jpeg({Segment(0xCC, table_bytes), FrameHeader(8, 6), ScanHeader()}), ImageSize{8, 6}, "",
         std::nullopt},
    };
    ExpectFacts(cases, {.size = true});
    ExpectFacts(cases, {.size = true, .caption = true});
}

// Metadata whose text runs past its segment, or past the record or element that holds it, or is
// not stored as text, gives no text rather than a piece of it or of its neighbours.
TEST(JpegFactsTest, TextRunningPastItsBoundsGivesNone) {
    const std::string long_description = "a description long enough to be stored apart";
    std::string iptc_record_too_long = IptcSegment("caption");
    iptc_record_too_long[iptc_record_too_long.find("\x1C\x02\x78") + 4] = '\x40';
    std::string iptc_resource_too_long = IptcSegment("caption");
    iptc_resource_too_long[iptc_resource_too_long.find("8BIM") + 10] = '\x40';
    std::string exif_not_ascii = ExifSegment({}, "abc");
    exif_not_ascii[exif_not_ascii.find("abc") - 6] = 7;  // the entry's type: UNDEFINED
    const std::vector<WalkCase> cases = {
        {"EXIF description typed as no text", Jpeg({exif_not_ascii}), std::nullopt, "",
         std::nullopt},
        {"EXIF text stored past the segment's end",
         Jpeg({CutBefore(ExifSegment({}, long_description), long_description)}), std::nullopt, "",
         std::nullopt},
        {"EXIF entry cut inside its value",
         Jpeg({CutPayload(ExifSegment({}, "abc"), ExifSegment({}, "abc").find("abc") - 2)}),
         std::nullopt, "", std::nullopt},
        {"EXIF date cut short", Jpeg({CutBefore(ExifSegment("2019:07:14 18:30:05", {}), ":05")}),
         std::nullopt, "", std::nullopt},
        {"IPTC record longer than its resource", Jpeg({iptc_record_too_long}), std::nullopt, "",
         std::nullopt},
        {"IPTC resource longer than its segment", Jpeg({iptc_resource_too_long}), std::nullopt, "",
         std::nullopt},
        // An extended length: its top bit set, the next 4 bytes hold the length. No caption
        // needs one; the bytes after it are not the caption.
        {"IPTC caption of an extended length",
         Jpeg({IptcRecordsSegment(std::string("\x1C\x02\x78\x80\x04\x00\x00\x80\x10", 9) +
                                  std::string(0x8010, 'x'))}),
         std::nullopt, "", std::nullopt},
        {"XMP cut inside the caption", Jpeg({CutBefore(XmpSegment("caption"), "tion")}),
         std::nullopt, "", std::nullopt},
        {"XMP caption item not closed inside dc:description",
         Jpeg({XmpPacketSegment("<dc:description><rdf:Alt><rdf:li>open</rdf:Alt>"
                                "</dc:description><dc:title><rdf:Alt><rdf:li>title</rdf:li>"
                                "</rdf:Alt></dc:title>")}),
         std::nullopt, "", std::nullopt},
        {"XMP empty dc:description, then a title",
         Jpeg({XmpPacketSegment("<dc:description/><dc:title><rdf:Alt><rdf:li>title</rdf:li>"
                                "</rdf:Alt></dc:title>")}),
         std::nullopt, "", std::nullopt},
        {"XMP attribute not closed",
         Jpeg({XmpPacketSegment("<rdf:Description dc:description=\"never closed/>")}), std::nullopt,
         "", std::nullopt},
    };
    ExpectFacts(cases, kEverything);
}

// The facts of a file's first bytes are those of the whole file, or none when finding them took
// bytes past the start: every start of each file is tried, with each set of facts wanted.
TEST(JpegFactsTest, FactsFromAStartAreTheWholeFilesOrNone) {
    const std::string captioned = JpegWithSegments(
        640, 480,
        {ExifSegment("2019:05:04 03:02:01", "exif"), IptcSegment("iptc"), XmpSegment("xmp")});
    std::string no_scan = JpegWithSegments(16, 9, {ExifSegment("2018:01:01 00:00:00", {})});
    no_scan.resize(no_scan.find("\xFF\xDA"));
    const std::vector<std::string> files = {
        captioned,
        no_scan,
        Jpeg({Padding(300), ExifSegment("2017:02:02 02:02:02", "late")}),
        JpegWithSegments(12, 34, {}),
        "\xFF\xD8",
    };
    const std::vector<JpegFactsWanted> wanted_sets = {
        {.size = true}, {.date_taken = true}, {.caption = true}, kEverything};
    for (const std::string& file : files) {
        for (const JpegFactsWanted wanted : wanted_sets) {
            const JpegFacts whole = ParseJpegFacts(file, wanted);
            for (std::size_t length = 0; length <= file.size(); ++length) {
                SCOPED_TRACE(testing::Message()
                             << "the first " << length << " of " << file.size() << " bytes");
                const std::optional<JpegFacts> from_start =
                    ParseJpegFactsFromStart(std::string_view(file).substr(0, length), wanted);
                if (!from_start) continue;
                EXPECT_EQ(from_start->size, whole.size);
                EXPECT_EQ(from_start->date_taken, whole.date_taken);
                EXPECT_EQ(from_start->caption, whole.caption);
            }
        }
    }
    // A whole file that holds its facts before its scan gives them from its bytes alone.
    const std::optional<JpegFacts> complete = ParseJpegFactsFromStart(captioned, kEverything);
    ASSERT_TRUE(complete);
    EXPECT_EQ(complete->size, (ImageSize{640, 480}));
    EXPECT_EQ(complete->date_taken, ParseExifDate("2019:05:04 03:02:01"));
    EXPECT_EQ(complete->caption, "exif");
    // The size comes before the metadata that follows the frame; the date does not.
    const std::string frame_first = JpegWithSegments(8, 8, {});
    const std::string cut = frame_first.substr(0, frame_first.find("\xFF\xC0") + 9);
    EXPECT_TRUE(ParseJpegFactsFromStart(cut, {.size = true}));
    EXPECT_FALSE(ParseJpegFactsFromStart(cut, {.date_taken = true}));
}

}  // namespace
}  // namespace vellumark
