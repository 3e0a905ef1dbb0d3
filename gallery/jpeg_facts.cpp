// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/jpeg_facts.h"
#include "gallery/xml_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace vellumark {
namespace {

// Reads of a file are at least this long: one read holds the markers of most thumbnails and
// pictures, and a segment (at most 64 KiB) always fits.
constexpr std::size_t kReadAhead = std::size_t{64} * 1024;
// A file with more segments than this before its scan is damaged or hostile.
constexpr int kMostSegments = 4096;

std::uint16_t BigEndian16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                      static_cast<unsigned char>(bytes[at + 1]));
}

// Bytes of a file in memory.
class MemorySource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}

    // Up to `length` bytes from `offset` on; fewer at the end of the file.
    std::string_view At(std::uint64_t offset, std::size_t length) {
        if (offset >= bytes_.size()) return {};
        return bytes_.substr(static_cast<std::size_t>(offset), length);
    }

private:
    std::string_view bytes_;
};

// The first bytes of a file, which may not be all of it: a walk that looks past them would need
// the rest.
class StartSource {
public:
    explicit StartSource(std::string_view start) : memory_(start), size_(start.size()) {}

    std::string_view At(std::uint64_t offset, std::size_t length) {
        if (offset + length > size_) looked_past_ = true;
        return memory_.At(offset, length);
    }

    bool looked_past() const { return looked_past_; }

private:
    MemorySource memory_;
    std::size_t size_;
    bool looked_past_ = false;
};

// Bytes of an open file, read a window at a time into a buffer kept for the thread: a run
// over a gallery reads 100,000 files and should not clear a new buffer for each.
class FileSource {
public:
    explicit FileSource(int fd) : fd_(fd) {}

    // Up to `length` bytes from `offset` on; fewer at the end of the file.
    std::string_view At(std::uint64_t offset, std::size_t length) {
        const bool inside = offset >= base_ && offset + length <= base_ + filled_;
        // A short read reached the end of the file: what lies past the window is not there.
        const bool past_end = at_end_ && offset >= base_;
        if (!inside && !past_end) Fill(offset, std::max(length, kReadAhead));
        if (offset < base_ || offset - base_ >= filled_) return {};
        return std::string_view(Buffer().data(), filled_)
            .substr(static_cast<std::size_t>(offset - base_), length);
    }

private:
    static std::string& Buffer() {
        thread_local std::string buffer;
        return buffer;
    }

    void Fill(std::uint64_t offset, std::size_t length) {
        std::string& buffer = Buffer();
        if (buffer.size() < length) buffer.resize(length);
        filled_ = 0;
        while (filled_ < length) {
            const std::size_t asked = length - filled_;
            const ssize_t got =
                pread(fd_, buffer.data() + filled_, asked, static_cast<off_t>(offset + filled_));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) failed_ = true;
            if (got <= 0) break;
            filled_ += static_cast<std::size_t>(got);
            // A regular file reads short only at its end: asking again would cost a system
            // call a file to learn what is known (most thumbnails are shorter than the window).
            if (std::cmp_less(got, asked)) break;
        }
        base_ = offset;
        at_end_ = filled_ < length;
    }

    int fd_;
    std::uint64_t base_ = 0;
    std::size_t filled_ = 0;
    bool at_end_ = false;
    bool failed_ = false;

public:
    // Whether a read failed (an I/O error), which the markers then took for the end.
    bool failed() const { return failed_; }
};

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlank(" \t\r\n\v\f\0", 7);
    const std::size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// The TIFF structure inside an EXIF segment, every read bounds-checked.
class TiffReader {
public:
    explicit TiffReader(std::string_view tiff) : tiff_(tiff) {
        if (tiff.size() >= 8 && tiff.substr(0, 4) == std::string_view("II*\0", 4)) {
            valid_ = true;
            little_ = true;
        } else if (tiff.size() >= 8 && tiff.substr(0, 4) == std::string_view("MM\0*", 4)) {
            valid_ = true;
        }
    }

    bool valid() const { return valid_; }
    std::optional<std::uint32_t> FirstDirectory() const { return U32(4); }

    struct Entry {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint32_t count;
        std::size_t value_at;  // where the value or its offset is
    };

    // The entries of the directory at `offset`; none when it lies outside the segment.
    template <class Visit>
    void ForEachEntry(std::uint32_t offset, Visit visit) const {
        const auto count = U16(offset);
        if (!count) return;
        for (std::uint32_t i = 0; i < *count; ++i) {
            const std::size_t at = std::size_t{offset} + 2 + std::size_t{i} * 12;
            const auto tag = U16(at);
            const auto type = U16(at + 2);
            const auto values = U32(at + 4);
            if (!tag || !type || !values || at + 12 > tiff_.size()) return;
            visit(Entry{*tag, *type, *values, at + 8});
        }
    }

    // An ASCII entry's text, up to its first NUL.
    std::string_view Text(const Entry& entry) const {
        constexpr std::uint16_t kAscii = 2;
        if (entry.type != kAscii) return {};
        std::size_t at = entry.value_at;
        if (entry.count > 4) {
            const auto offset = U32(entry.value_at);
            if (!offset) return {};
            at = *offset;
        }
        if (at >= tiff_.size()) return {};
        std::string_view text = tiff_.substr(at, entry.count);
        return text.substr(0, text.find('\0'));
    }

    std::optional<std::uint32_t> Offset(const Entry& entry) const { return U32(entry.value_at); }

private:
    std::optional<std::uint16_t> U16(std::size_t at) const {
        if (at + 2 > tiff_.size()) return std::nullopt;
        const auto a = static_cast<unsigned char>(tiff_[at]);
        const auto b = static_cast<unsigned char>(tiff_[at + 1]);
        return static_cast<std::uint16_t>(little_ ? (b << 8) | a : (a << 8) | b);
    }
    std::optional<std::uint32_t> U32(std::size_t at) const {
        const auto high = U16(little_ ? at + 2 : at);
        const auto low = U16(little_ ? at : at + 2);
        if (!high || !low) return std::nullopt;
        return (std::uint32_t{*high} << 16) | *low;
    }

    std::string_view tiff_;
    bool valid_ = false;
    bool little_ = false;
};

struct FoundTexts {
    std::optional<DateKey> date_taken;
    std::string exif_caption;
    std::string iptc_caption;
    std::string xmp_caption;
};

void ReadExif(std::string_view tiff, FoundTexts& found) {
    constexpr std::uint16_t kImageDescription = 0x010E;
    constexpr std::uint16_t kExifDirectory = 0x8769;
    constexpr std::uint16_t kDateTimeOriginal = 0x9003;
    const TiffReader reader(tiff);
    if (!reader.valid()) return;
    const auto first = reader.FirstDirectory();
    if (!first) return;
    std::optional<std::uint32_t> exif_directory;
    reader.ForEachEntry(*first, [&](const TiffReader::Entry& entry) {
        if (entry.tag == kImageDescription) {
            found.exif_caption = std::string(Trimmed(reader.Text(entry)));
        } else if (entry.tag == kExifDirectory) {
            exif_directory = reader.Offset(entry);
        }
    });
    // A directory pointing back at the first one would only repeat it.
    if (!exif_directory || *exif_directory == *first) return;
    reader.ForEachEntry(*exif_directory, [&](const TiffReader::Entry& entry) {
        if (entry.tag == kDateTimeOriginal) found.date_taken = ParseExifDate(reader.Text(entry));
    });
}

// Photoshop's image resources; resource 0x0404 holds the IPTC records, whose 2:120 is the
// caption.
void ReadIptc(std::string_view resources, FoundTexts& found) {
    std::size_t at = 0;
    while (at + 12 <= resources.size() && resources.substr(at, 4) == "8BIM") {
        const std::uint16_t id = BigEndian16(resources, at + 4);
        std::size_t name_length = static_cast<unsigned char>(resources[at + 6]);
        std::size_t next = at + 6 + ((1 + name_length + 1) & ~std::size_t{1});
        if (next + 4 > resources.size()) return;
        const std::size_t size =
            (std::size_t{BigEndian16(resources, next)} << 16) | BigEndian16(resources, next + 2);
        next += 4;
        if (size > resources.size() - next) return;
        const std::string_view data = resources.substr(next, size);
        if (id == 0x0404) {
            std::size_t record = 0;
            while (record + 5 <= data.size() && data[record] == 0x1C) {
                const std::size_t length = BigEndian16(data, record + 3);
                // A length with its top bit set is an extended one, which captions never need.
                if ((length & 0x8000) != 0 || length > data.size() - record - 5) return;
                if (data[record + 1] == 2 && static_cast<unsigned char>(data[record + 2]) == 120) {
                    found.iptc_caption = std::string(Trimmed(data.substr(record + 5, length)));
                    return;
                }
                record += 5 + length;
            }
            return;
        }
        at = next + ((size + 1) & ~std::size_t{1});
    }
}

// dc:description of an XMP packet: the text of its first rdf:li (the default language comes
// first), or the attribute form dc:description="...".
void ReadXmp(std::string_view packet, FoundTexts& found) {
    const std::size_t element = packet.find("<dc:description");
    if (element == std::string_view::npos) {
        constexpr std::string_view kAttribute = "dc:description=\"";
        const std::size_t attribute = packet.find(kAttribute);
        if (attribute == std::string_view::npos) return;
        const std::size_t start = attribute + kAttribute.size();
        const std::size_t end = packet.find('"', start);
        if (end == std::string_view::npos) return;
        found.xmp_caption = std::string(Trimmed(DecodeXmlText(packet.substr(start, end - start))));
        return;
    }
    // An empty element ("<dc:description/>") holds no item: the next rdf:li is another
    // property's.
    const std::size_t element_end = packet.find("</dc:description>", element);
    if (element_end == std::string_view::npos) return;
    const std::size_t item = packet.find("<rdf:li", element);
    if (item == std::string_view::npos || item > element_end) return;
    const std::size_t start = packet.find('>', item);
    if (start == std::string_view::npos) return;
    const std::size_t end = packet.find("</rdf:li>", start);
    if (end == std::string_view::npos || end > element_end) return;
    found.xmp_caption =
        std::string(Trimmed(DecodeXmlText(packet.substr(start + 1, end - start - 1))));
}

template <class Source>
JpegFacts WalkMarkers(Source& source, JpegFactsWanted wanted) {
    JpegFacts facts;
    FoundTexts found;
    if (source.At(0, 2) != "\xFF\xD8") return facts;
    const bool wants_texts = wanted.date_taken || wanted.caption;
    // The first frame header decides the size, even when it holds none: a second one before
    // the scan is damage, and the answer must not depend on which other facts are wanted.
    bool frame_read = false;
    std::uint64_t at = 2;
    for (int segment = 0; segment < kMostSegments; ++segment) {
        const std::string_view head = source.At(at, 4);
        if (head.size() < 2 || head[0] != '\xFF') break;
        const auto marker = static_cast<unsigned char>(head[1]);
        if (marker == 0xFF) {  // a fill byte
            ++at;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) break;  // end of image, start of scan
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        if (head.size() < 4) break;
        const std::size_t length = BigEndian16(head, 2);
        if (length < 2) break;
        const std::uint64_t body_at = at + 4;
        const std::size_t body_length = length - 2;
        const bool frame_header =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame_header && wanted.size && !frame_read) {
            frame_read = true;
            const std::string_view frame =
                source.At(body_at, std::min<std::size_t>(5, body_length));
            if (frame.size() == 5) {
                const std::int32_t height = BigEndian16(frame, 1);
                const std::int32_t width = BigEndian16(frame, 3);
                if (width > 0 && height > 0) facts.size = ImageSize{width, height};
            }
            if (!wants_texts) break;
        } else if (marker == 0xE1 && wants_texts) {
            const std::string_view body = source.At(body_at, body_length);
            constexpr std::string_view kExif("Exif\0\0", 6);
            constexpr std::string_view kXmp("http://ns.adobe.com/xap/1.0/\0", 29);
            if (body.starts_with(kExif)) {
                ReadExif(body.substr(kExif.size()), found);
            } else if (wanted.caption && body.starts_with(kXmp)) {
                ReadXmp(body.substr(kXmp.size()), found);
            }
        } else if (marker == 0xED && wanted.caption) {
            const std::string_view body = source.At(body_at, body_length);
            constexpr std::string_view kPhotoshop("Photoshop 3.0\0", 14);
            if (body.starts_with(kPhotoshop)) {
                ReadIptc(body.substr(kPhotoshop.size()), found);
            }
        }
        at = body_at + body_length;
    }
    if (wanted.date_taken) facts.date_taken = found.date_taken;
    if (wanted.caption) {
        for (std::string* caption :
             {&found.exif_caption, &found.iptc_caption, &found.xmp_caption}) {
            if (!caption->empty()) {
                facts.caption = std::move(*caption);
                break;
            }
        }
    }
    return facts;
}

// `digits` decimal digits at `at`, or -1.
int DigitsAt(std::string_view text, std::size_t at, std::size_t digits) {
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::optional<DateKey> ParseExifDate(std::string_view text) {
    if (text.size() < 19 || text[4] != ':' || text[7] != ':' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const int year = DigitsAt(text, 0, 4);
    const int month = DigitsAt(text, 5, 2);
    const int day = DigitsAt(text, 8, 2);
    const int hour = DigitsAt(text, 11, 2);
    const int minute = DigitsAt(text, 14, 2);
    const int second = DigitsAt(text, 17, 2);
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 60) {
        return std::nullopt;
    }
    return ((((DateKey{year} * 100 + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 +
           second;
}

JpegFacts ParseJpegFacts(std::string_view bytes, JpegFactsWanted wanted) {
    MemorySource source(bytes);
    return WalkMarkers(source, wanted);
}

std::optional<JpegFacts> ParseJpegFactsFromStart(std::string_view start, JpegFactsWanted wanted) {
    StartSource source(start);
    JpegFacts facts = WalkMarkers(source, wanted);
    if (source.looked_past()) return std::nullopt;
    return facts;
}

JpegFacts ReadJpegFacts(const std::string& path, JpegFactsWanted wanted) {
    return TryReadJpegFacts(path, wanted).value_or(JpegFacts{});
}

JpegFacts ReadJpegFactsOf(int fd, JpegFactsWanted wanted) {
    return TryReadJpegFactsOf(fd, wanted).value_or(JpegFacts{});
}

std::optional<JpegFacts> TryReadJpegFacts(const std::string& path, JpegFactsWanted wanted) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::optional<JpegFacts> facts = TryReadJpegFactsOf(fd, wanted);
    close(fd);
    return facts;
}

std::optional<JpegFacts> TryReadJpegFactsOf(int fd, JpegFactsWanted wanted) {
    FileSource source(fd);
    JpegFacts facts = WalkMarkers(source, wanted);
    if (source.failed()) return std::nullopt;
    return facts;
}

}  // namespace vellumark
