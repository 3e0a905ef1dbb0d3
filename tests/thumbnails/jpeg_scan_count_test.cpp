// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbnails/jpeg_scan_count.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/jpeg_marker_files.h"
#include "tests/support/many_scan_jpeg.h"
#include "tests/support/temp_folder.h"

namespace vellumark {
namespace {

using testing_support::Segment;

// Checks the scan counter against small JPEG byte strings put together by hand, then against files
// on disk. The strings are joined from the constants and Scan, and need not hold a decodable
// picture, as the counter only follows the markers. Each string is counted twice, in one piece and
// byte by byte, and both counts must agree.
const std::string kStart = "\xFF\xD8";
const std::string kEnd = "\xFF\xD9";
// The length is given because the bytes include zeros, at which a plain C string would end.
const std::string kFrame = Segment(0xC2, std::string("\x08\x00\x10\x00\x10\x01\x01\x11\x00", 9));

// A scan header for one component, then its compressed bytes.
std::string Scan(std::string_view compressed) {
    // The compressed bytes follow the segment instead of lying inside it: they have no length of
    // their own, so the counter must search them for the next marker.
    return Segment(0xDA, std::string("\x01\x01\x00\x01\x3F\x00", 6)) + std::string(compressed);
}

struct ScanCase {
    const char* what;
    std::string bytes;
    int scans;
};

TEST(JpegScanCounterTest, CountsTheScansADecoderMeets) {
    // The truncated file still counts 2, so a scan counts before its header is complete. The
    // appended picture carries 60000 + 10000 bytes in two segments, as a segment's 16-bit length
    // cannot cover 70000.
    const ScanCase cases[] = {
        {"one scan", kStart + kFrame + Scan("abc") + kEnd, 1},
        {"stuffed bytes, restart markers and fill bytes in compressed data are no markers",
         kStart + kFrame + Scan(std::string("\x12\xFF\x00\x34\xFF\xD0\x56\xFF\xFF\x00", 10)) +
             Scan("x") + kEnd,
         2},
        {"fill bytes before a marker",
         kStart + kFrame + "\xFF\xFF\xFF" + Scan("x").substr(1) + kEnd, 1},
        {"a scan marker inside a segment is skipped with it",
         kStart + Segment(0xE1, std::string("\xFF\xDA\x00\x02", 4) + Scan("x")) + kFrame +
             Scan("x") + kEnd,
         1},
        {"scans after the end of image are never read",
         kStart + kFrame + Scan("x") + kEnd + Scan("x") + Scan("x"), 1},
        {"nor is a picture appended after it, as motion photos carry their video",
         kStart + kFrame + Scan("x") + kEnd + kStart + Segment(0xE1, std::string(60000, 'v')) +
             Segment(0xE1, std::string(10000, 'v')) + kFrame + Scan("x") + Scan("x") + kEnd,
         1},
        {"a file cut short in a scan", kStart + kFrame + Scan("x") + Scan("abc").substr(0, 5), 2},
        {"not a JPEG", "GIF89a" + Scan("x") + Scan("x"), 0},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.what);
        JpegScanCounter whole;
        whole.Feed(c.bytes);
        EXPECT_EQ(whole.scans(), c.scans);
        // Fed a byte at a time, as reads may cut the file anywhere.
        JpegScanCounter bytewise;
        // This way a marker's two bytes always arrive in separate calls, so the counter has to
        // keep its state between them, including how much of a segment is left to skip.
        for (const char byte : c.bytes)
            bytewise.Feed(std::string_view(&byte, 1));
        EXPECT_EQ(bytewise.scans(), c.scans);
    }
}

TEST(JpegScanCounterTest, CountsTheScansOfAFile) {
    testing_support::TempFolder folder;
    const std::string path = folder.Child("many.jpg");
    testing_support::WriteManyScanJpeg(path, 640, 480, 300);
    // The limit of 1000 lies well above the 300 scans, so the count has to be exact here.
    EXPECT_EQ(CountJpegScans(path, 1000), 300);
    EXPECT_GT(CountJpegScans(path, 10), 10);  // over the limit, whether or not all were read
    // A file that cannot be opened counts as having no scans; the caller gets no separate error.
    EXPECT_EQ(CountJpegScans(folder.Child("missing.jpg"), 10), 0);
}

}  // namespace
}  // namespace vellumark
