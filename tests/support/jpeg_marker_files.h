// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// JPEG files as far as their markers go: what the metadata readers look at. The scan holds
// filler bytes, not image data; nothing here is meant to be decoded.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumark::testing_support {

// Start of image, `segments` as given, a baseline frame header of `width` x `height`, a scan
// of `scan_bytes` filler bytes and the end of image.
std::string JpegWithSegments(int width, int height, const std::vector<std::string>& segments,
                             std::size_t scan_bytes = 64);

// A marker segment: 0xFF, `marker`, the length, `payload`.
std::string Segment(unsigned char marker, std::string_view payload);

// A frame header (SOF0 unless `marker` says another) of `width` x `height`, one component.
std::string FrameHeader(int width, int height, unsigned char marker = 0xC0);

// The start of scan segment of a one-component frame; the scan's bytes follow it.
std::string ScanHeader();

// `segment` (as Segment makes it) with `declared` in its length field, its bytes unchanged: a
// length that lies.
std::string WithDeclaredLength(std::string segment, std::size_t declared);

// `segment` with its payload cut to its first `payload_bytes`, its length telling the truth.
std::string CutPayload(std::string_view segment, std::size_t payload_bytes);

// APP1 Exif: IFD0 holding ImageDescription (when given) and a pointer to the Exif IFD, which
// holds DateTimeOriginal (when given); little- or big-endian TIFF.
std::string ExifSegment(std::optional<std::string> date_taken,
                        std::optional<std::string> description, bool little_endian = true);

// APP13 Photoshop resources with an IPTC caption (2:120).
std::string IptcSegment(std::string_view caption);

// APP13 Photoshop resources whose IPTC resource holds `records` as they are.
std::string IptcRecordsSegment(std::string_view records);

// APP1 XMP packet whose dc:description holds `description_xml` (XML text as stored).
std::string XmpSegment(std::string_view description_xml);

}  // namespace vellumark::testing_support
