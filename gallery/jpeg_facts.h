// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the snippet's options need from a JPEG file, read from its markers only: the image
// data is never decoded, and reading stops at the start of the scan.

#include <optional>
#include <string>
#include <string_view>

#include "snippet/pair_facts.h"
#include "snippet/sort_file_lists.h"

namespace vellumark {

struct JpegFactsWanted {
    bool size = false;
    bool date_taken = false;
    bool caption = false;
};

struct JpegFacts {
    std::optional<ImageSize> size;      // from the first frame header, when it has one
    std::optional<DateKey> date_taken;  // EXIF DateTimeOriginal, when it is a real date
    // The first of EXIF ImageDescription, IPTC caption (2:120) and XMP dc:description that is
    // not blank, trimmed; empty when there is none.
    std::string caption;
};

// From the file's bytes (all of them, or as many as there are).
JpegFacts ParseJpegFacts(std::string_view bytes, JpegFactsWanted wanted);

// From the first bytes of a file, when the facts lie within them; none when finding them would
// need bytes past these (they may be all of the file or not), from the file itself.
std::optional<JpegFacts> ParseJpegFactsFromStart(std::string_view start, JpegFactsWanted wanted);

// From the file at `path`, reading only as far as the wanted facts lie. A file that cannot be
// opened or read, or is not a JPEG, gives no facts.
JpegFacts ReadJpegFacts(const std::string& path, JpegFactsWanted wanted);
// The same from a file already open (read from its start, whatever its offset).
JpegFacts ReadJpegFactsOf(int fd, JpegFactsWanted wanted);

// The same, but none when the file could not be opened or a read of it failed: what they give
// is then the file's own, and may be remembered.
std::optional<JpegFacts> TryReadJpegFacts(const std::string& path, JpegFactsWanted wanted);
std::optional<JpegFacts> TryReadJpegFactsOf(int fd, JpegFactsWanted wanted);

// "YYYY:MM:DD HH:MM:SS" as a key; none for another text or a date of all zeros (how cameras
// write "unknown").
std::optional<DateKey> ParseExifDate(std::string_view text);

}  // namespace vellumark
