// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/jpeg_marker_files.h"

#include <cstdint>

namespace vellumark::testing_support {
namespace {

// Assembles JPEG files and metadata segments byte by byte as strings. The Exif, IPTC and XMP
// builders each make a payload and hand it to Segment, which adds marker and length;
// JpegWithSegments joins such segments with a frame header and a filler scan. JPEG and IPTC
// numbers are big-endian throughout, while TiffWriter writes the numbers inside Exif in either
// byte order.
class TiffWriter {
public:
    explicit TiffWriter(bool little) : little_(little) {}

    void U16(std::string& out, std::uint32_t value) const {
        const char high = static_cast<char>((value >> 8) & 0xFF);
        const char low = static_cast<char>(value & 0xFF);
        out.push_back(little_ ? low : high);
        out.push_back(little_ ? high : low);
    }
    void U32(std::string& out, std::uint32_t value) const {
        // The half that goes first depends on the order, and U16 then orders the bytes within it:
        // 38 becomes 26 00 00 00 or 00 00 00 26.
        U16(out, little_ ? value & 0xFFFF : value >> 16);
        U16(out, little_ ? value >> 16 : value & 0xFFFF);
    }

    // An ASCII entry, its value stored at `data_at` in `data` when longer than four bytes.
    void AsciiEntry(std::string& entries, std::string& data, std::uint32_t data_at,
                    std::uint16_t tag, const std::string& text) const {
        std::string value = text;
        value.push_back('\0');
        U16(entries, tag);
        U16(entries, 2);
        // The count includes the closing NUL, so a text of three characters still fits in the
        // entry and one of four goes to `data`.
        U32(entries, static_cast<std::uint32_t>(value.size()));
        if (value.size() <= 4) {
            value.resize(4, '\0');
            entries.append(value);
        } else {
            // `data` may already hold an earlier text, so its present size is added to find where
            // this one starts.
            U32(entries, data_at + static_cast<std::uint32_t>(data.size()));
            data.append(value);
        }
    }

private:
    bool little_;
};

}  // namespace

std::string Segment(unsigned char marker, std::string_view payload) {
    std::string out = {'\xFF', static_cast<char>(marker)};
    // The length field counts itself: 64 payload bytes give 66. Its 16 bits leave room for at most
    // 65533 payload bytes.
    const std::size_t length = payload.size() + 2;
    out.push_back(static_cast<char>((length >> 8) & 0xFF));
    out.push_back(static_cast<char>(length & 0xFF));
    out.append(payload);
    return out;
}

std::string FrameHeader(int width, int height, unsigned char marker) {
    std::string frame = {8};
    frame.push_back(static_cast<char>((height >> 8) & 0xFF));
    frame.push_back(static_cast<char>(height & 0xFF));
    frame.push_back(static_cast<char>((width >> 8) & 0xFF));
    frame.push_back(static_cast<char>(width & 0xFF));
    // One component with id 1, sampling 1x1 and quantization table 0. The explicit size keeps the
    // trailing zero byte.
    frame.append(std::string("\x01\x01\x11\x00", 4));
    return Segment(marker, frame);
}

std::string ScanHeader() {
    return Segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
}

std::string WithDeclaredLength(std::string segment, std::size_t declared) {
    // Bytes 2 and 3 follow the 0xFF and the marker; at() throws when the segment is too short to
    // have them.
    segment.at(2) = static_cast<char>((declared >> 8) & 0xFF);
    segment.at(3) = static_cast<char>(declared & 0xFF);
    return segment;
}

std::string CutPayload(std::string_view segment, std::size_t payload_bytes) {
    // The payload starts after four bytes of marker and length. A count larger than the payload
    // keeps all of it.
    return Segment(static_cast<unsigned char>(segment.at(1)), segment.substr(4, payload_bytes));
}

std::string JpegWithSegments(int width, int height, const std::vector<std::string>& segments,
                             std::size_t scan_bytes) {
    std::string out = "\xFF\xD8";
    for (const std::string& segment : segments)
        out.append(segment);
    out.append(FrameHeader(width, height));
    out.append(ScanHeader());
    // The filler holds no 0xFF, so it cannot be taken for a marker.
    out.append(scan_bytes, '\x55');
    out.append("\xFF\xD9");
    return out;
}

std::string ExifSegment(std::optional<std::string> date_taken,
                        std::optional<std::string> description, bool little_endian) {
    const TiffWriter w(little_endian);
    // The layout is fixed before anything is written, since entries store offsets from the start
    // of the TIFF header: 8 header bytes, then for each directory a 2-byte count, 12 bytes per
    // entry and a 4-byte link. With both texts the Exif directory starts at 38 and the data at 56;
    // a description "Hello" takes 6 bytes, so the date lands at 62.
    const std::uint32_t ifd0_entries = description ? 2 : 1;
    const std::uint32_t exif_at = 8 + 2 + 12 * ifd0_entries + 4;
    const std::uint32_t exif_entries = date_taken ? 1 : 0;
    const std::uint32_t data_at = exif_at + 2 + 12 * exif_entries + 4;

    std::string data;
    std::string ifd0;
    w.U16(ifd0, ifd0_entries);
    // TIFF wants the entries in rising tag order, so the description precedes the pointer to the
    // Exif directory.
    if (description) w.AsciiEntry(ifd0, data, data_at, 0x010E, *description);
    w.U16(ifd0, 0x8769);
    w.U16(ifd0, 4);
    w.U32(ifd0, 1);
    w.U32(ifd0, exif_at);
    w.U32(ifd0, 0);
    std::string exif;
    w.U16(exif, exif_entries);
    if (date_taken) w.AsciiEntry(exif, data, data_at, 0x9003, *date_taken);
    w.U32(exif, 0);

    std::string tiff = little_endian ? std::string("II*\0", 4) : std::string("MM\0*", 4);
    w.U32(tiff, 8);
    // The parts must be joined in the order the offsets assumed. The six-byte Exif prefix lies
    // before the TIFF header and is not counted in them.
    return Segment(0xE1, std::string("Exif\0\0", 6) + tiff + ifd0 + exif + data);
}

std::string IptcSegment(std::string_view caption) {
    std::string record = "\x1C\x02\x78";
    record.push_back(static_cast<char>((caption.size() >> 8) & 0xFF));
    record.push_back(static_cast<char>(caption.size() & 0xFF));
    record.append(caption);
    return IptcRecordsSegment(record);
}

std::string IptcRecordsSegment(std::string_view records) {
    std::string resource = "8BIM";
    resource.append(std::string("\x04\x04\x00\x00", 4));
    for (const int shift : {24, 16, 8, 0})
        resource.push_back(static_cast<char>((records.size() >> shift) & 0xFF));
    resource.append(records);
    // Resource data is padded to an even size, but the size field holds the unpadded count: a
    // caption "ab" makes a record of 7 bytes, followed by one zero.
    if (records.size() % 2 != 0) resource.push_back('\0');
    return Segment(0xED, std::string("Photoshop 3.0\0", 14) + resource);
}

std::string XmpSegment(std::string_view description_xml) {
    std::string packet =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:description><rdf:Alt>"
        "<rdf:li xml:lang=\"x-default\">";
    // Inserted without escaping, so the caller must already have escaped characters such as & and
    // <.
    packet.append(description_xml);
    packet.append("</rdf:li></rdf:Alt></dc:description></rdf:Description></rdf:RDF></x:xmpmeta>");
    // The 29 bytes include the NUL that ends the identifier.
    return Segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + packet);
}

}  // namespace vellumark::testing_support
