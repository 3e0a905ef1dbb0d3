// SPDX-License-Identifier: GPL-3.0-or-later
// The scan counter that refuses progressive JPEGs of too many scans before they are decoded,
// fed arbitrary bytes in arbitrary pieces, as reads of a file hand them over. Besides not
// reading out of bounds: the pieces change nothing (the count and whether the end was met
// are those of the whole file fed at once), the count is at most the start-of-scan markers
// in the bytes, and bytes fed after the end change nothing.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "thumbnails/jpeg_scan_count.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

int MarkersOfScanStart(std::string_view bytes) {
    int markers = 0;
    for (std::size_t at = bytes.find("\xFF\xDA"); at != std::string_view::npos;
         at = bytes.find("\xFF\xDA", at + 1)) {
        ++markers;
    }
    return markers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // The piece lengths come from the end of the input, the file from its start.
    const auto pieces = input.ConsumeIntegralInRange<std::size_t>(1, 16);
    std::string lengths;
    for (std::size_t i = 0; i < pieces && input.remaining_bytes() > 0; ++i)
        lengths += static_cast<char>(input.ConsumeIntegral<std::uint8_t>());
    const std::string file = input.ConsumeRemainingBytesAsString();

    vellumark::JpegScanCounter whole;
    whole.Feed(file);
    Check(whole.scans() <= MarkersOfScanStart(file));

    vellumark::JpegScanCounter in_pieces;
    std::string_view rest = file;
    for (const char length : lengths) {
        const std::size_t taken =
            std::min<std::size_t>(static_cast<std::uint8_t>(length), rest.size());
        in_pieces.Feed(rest.substr(0, taken));
        rest.remove_prefix(taken);
    }
    in_pieces.Feed(rest);
    Check(in_pieces.scans() == whole.scans() && in_pieces.ended() == whole.ended());

    if (whole.ended()) {
        const int scans = whole.scans();
        whole.Feed("\xFF\xDA\x00\x02\xFF\xDA\x00\x02");
        Check(whole.scans() == scans && whole.ended());
    }
    return 0;
}
